#pragma once
// Text of the widgets: laid out through our shaper (bidi order, joined
// Arabic, fallback faces per script), measured from those layouts, and placed
// as textured quads of the glyph atlas in the toolkit's draw lists. Every
// line a widget paints ends in `place_text`.
//
// Threads: the UI thread, inside a frame of a toolkit context (the measuring
// calls also outside one).

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>

#include "app/host/fonts.hpp"
#include "app/text/shaper.hpp"
#include "app/theme/record.hpp"
#include "app/winui/paint.hpp"

namespace tov::winui {

// A text laid out in one font: one row per line of the text.
struct LaidText {
  std::vector<std::shared_ptr<const text::LineLayout>> rows;
  float width = 0;       // the widest row
  float height = 0;      // rows times the line height
  float ascent = 0;      // from a row's top to its baseline, whole points
  float line_height = 0; // whole points
  float size = 0;        // pixels the glyphs are drawn at
  std::string text;      // only while the fit audit is on
};

// The current language's reading direction.
text::Direction reading_direction();
// One row per line feed, in the current language's reading direction.
LaidText layout_text_dir(Font font, std::string_view text);
// One row per line feed, each with the given paragraph direction.
LaidText layout_text_in(Font font, std::string_view text, text::Direction direction);
// The laid-out width of the text (its widest line), in points.
float layout_text(Font font, std::string_view text);

// Paints the laid-out text with the first baseline one point below y (left
// and top rounded to whole points); gives the rectangle it takes. No
// mirroring here: callers pass screen positions.
Rect place_text(ImDrawList& painter, float x, float y, const LaidText& text, theme::Color colour);
// The glyphs alone, the block's top left corner at (left, top) in whole
// points: a box's own line, which scrolls inside its area, is no text the
// fit audit should report as cut.
void paint_glyphs(ImDrawList& painter, float left, float top, const LaidText& text, theme::Color colour);

// One text at logical x, mirrored as a whole inside a right-to-left region.
Rect paint_text(ImDrawList& painter, Font font, float x, float y, std::string_view text, theme::Color colour);
// The same for a text laid out already (measured, then painted as it is).
Rect paint_laid(ImDrawList& painter, float x, float y, const LaidText& laid, theme::Color colour);

// `paint_text` in the dialog font; the caption is remembered as the name of
// the next control painted in this window.
Rect caption(ImDrawList& painter, float x, float y, std::string_view text, theme::Color colour);

// The caption painted before the control at `control` in this frame when it
// names it (on the same row before it, or just above it): its text without
// trailing ":" and without "&". Taking it forgets it.
std::optional<std::string> take_caption_label(Rect control);

// The width a control whose label is the translation of `english` needs:
// its text width plus 16, or the designed width when that holds the text.
float text_width(std::string_view english, float designed);
// The entry whose translation is widest in the dialog font (the later on a tie).
std::string_view widest_text(std::span<const std::string_view> english);
// Moves a control after a translated label so that they do not overlap.
std::pair<float, float> after_label_x(float label_x, float control_x, std::string_view english_label);

// The first and last x (inclusive) of the underline of the access key at
// `key_index` (in characters) of `text` painted from x.
std::pair<float, float> access_key_span(Font font, std::string_view text, std::size_t key_index, float x);

// Characters (Unicode scalar values) of UTF-8 text, and the byte offset
// where character `n` starts (the size when past the end).
std::size_t char_count(std::string_view text);
std::size_t char_offset(std::string_view text, std::size_t n);

} // namespace tov::winui
