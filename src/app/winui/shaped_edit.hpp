#pragma once
// One-line editors whose text the toolkit cannot draw. The toolkit places an
// editor's characters one by one in the order they were typed: Hebrew or
// Arabic would show backwards, Arabic letters unjoined, marks unplaced. Such
// a box keeps the toolkit's editor for all the editing (keys, undo,
// clipboard, stand-ins, the context menu) but hides what it draws, and draws
// the line itself through our text layer: shaped, in visual order, with the
// caret and the selection where their characters are seen, scrolled so that
// the caret stays in view; a click or a drag lands on the character under
// the pointer as the user sees it.
//
// Carets count characters: the editor's 16-bit units, in which a stand-in
// for a character past U+FFFF is one unit, are the true text's characters
// one for one. The layout's clusters are UTF-16 offsets of the true text;
// `CaretMap` is the one place that turns them into characters.
//
// Threads: the UI thread, inside a frame of a toolkit context (`CaretMap`
// and the tests on text anywhere).

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>

#include "app/text/shaper.hpp"
#include "app/theme/record.hpp"
#include "app/winui/paint.hpp"

struct ImGuiInputTextState;

namespace tov::winui {

// Whether a box must draw the text itself: it holds a right-to-left
// character, one that joins its neighbours, a combining mark or a
// conjoining jamo. ASCII text costs one pass over its bytes.
bool needs_shaping(std::string_view text);
bool needs_shaping(char32_t c);

// The paragraph direction of a box's line: right to left in a right-to-left
// region, else that of the text's first strong character (left to right
// when it has none).
text::Direction box_direction(std::string_view text, bool rtl_region);

// Which of the two places of a caret between characters of different
// directions is shown: chosen by the rule below, or the edge of the
// character after it or before it (where a click put it).
enum class CaretSide : std::uint8_t { automatic, before_next, after_previous };

// Where each character of a laid-out line is seen, in the layout's x (0 at
// the line's left end, points when laid out at the size in points).
class CaretMap {
public:
  // `line` laid out from `text` (UTF-8, the true text).
  CaretMap(const text::LineLayout& line, std::string_view text);

  std::size_t size() const { return chars_.size(); }
  float width() const { return width_; }

  // The caret before character `caret` (0 .. size): at the end edge of the
  // character before it, or at the start edge of the first. Between two
  // characters of different directions it sits by the one of the line's
  // own direction unless `side` names one.
  float caret_x(int caret, CaretSide side = CaretSide::automatic) const;

  struct Hit {
    int caret = 0;
    CaretSide side = CaretSide::automatic;
  };
  // The caret a click at `x` gives: before the character under it when the
  // click is on the half it is read from, else after it; left or right of
  // the line, the character at that end.
  Hit hit(float x) const;

  // The spans (left, right) the characters [from, to) cover, left to right:
  // several when they cross a change of direction.
  std::vector<std::pair<float, float>> spans(int from, int to) const;

private:
  struct Char {
    float left = 0;
    float right = 0;
    bool rtl = false;
  };
  float start_edge(std::size_t i) const { return chars_[i].rtl ? chars_[i].right : chars_[i].left; }
  float end_edge(std::size_t i) const { return chars_[i].rtl ? chars_[i].left : chars_[i].right; }

  std::vector<Char> chars_;
  bool rtl_ = false;
  float width_ = 0;
};

// Whether a line edit draws its line itself this frame: `true_text` needs
// it (or the characters typed in this frame do) and the widgets' font lays
// it out. Never for a password box.
bool draws_shaped(std::string_view true_text, bool password, bool rtl_region);

// The caret of every editor shows only in the window that holds the
// keyboard, and blinks there (on for 0.8 s of every 1.2 s, steady for a
// moment after each edit): a box of a window behind the focused one keeps
// its text and selection but shows no caret, and asks for no frames.
// Before the toolkit's editor `editor` runs: its caret is held in the
// blink's off phase while the window does not hold the keyboard, starts
// shown when the keyboard comes back, and the frame of the next change of
// the blink is asked for.
void keep_caret_to_keyboard(ImGuiID editor);
// Whether a caret drawn by us (outside the toolkit's editor) shows now.
bool caret_shown(const ImGuiInputTextState& state);
// The window whose frame runs holds the keyboard (also true where no native
// window draws: the headless program, widget tests).
bool window_holds_keyboard();

// Around the editor's call: its glyphs, selection and caret are not drawn.
class [[nodiscard]] HiddenEditorInk {
public:
  HiddenEditorInk();
  ~HiddenEditorInk();
  HiddenEditorInk(const HiddenEditorInk&) = delete;
  HiddenEditorInk& operator=(const HiddenEditorInk&) = delete;
};

// Right after the editor ran on `true_text` (its text as it truly is) in
// the text area `area`: a click or drag the editor took is put on the
// character under the pointer, then the line, the selection and the caret
// are drawn, clipped to the area. `hovered`: the editor took the pointer.
void draw_shaped_line(ImGuiID editor, Rect area, std::string_view true_text, theme::Color ink,
                      bool align_right, bool rtl_region, bool hovered);

// As `draws_shaped` for a multi-line editor, whose lines break at line
// feeds alone (a carriage return, which no line shows, keeps the plain
// editor).
bool draws_shaped_lines(std::string_view true_text, bool rtl_region);

// As `draw_shaped_line`, line by line, after a multi-line editor ran: the
// first line's top left corner at `origin`, rows `row` high, lines left
// aligned (right aligned in `width` in a right-to-left region), drawn into
// the editor's own `painter` clipped to `clip`.
void draw_shaped_lines(ImGuiID editor, ImDrawList& painter, Rect clip, ImVec2 origin, float row, float width,
                       std::string_view true_text, theme::Color ink, bool rtl_region, bool hovered);

} // namespace tov::winui
