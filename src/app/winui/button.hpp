#pragma once
// Push buttons at absolute rectangles: identity from their place, a themed
// face, a label with an access key ("&" before it), Enter and Space while
// focused, Alt with the access key, and the focus cue.
//
// Threads: the UI thread, inside a frame of a toolkit context.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/winui/paint.hpp"

namespace tov::winui {

enum class ButtonKind : std::uint8_t { normal = 0, default_ = 1, disabled = 2, accent = 3 };
enum class ButtonState : std::uint8_t { normal = 0, hot = 1, pressed = 2, open = 3, disabled = 4 };
enum class ButtonLook : std::uint8_t { fluent = 0, breeze = 1, luna = 2, aero = 3, aqua = 4, oressa = 5 };
enum class FaceShape : std::uint8_t { button = 0, part = 1, plain = 2 };

struct ButtonColours {
  theme::Color face;
  theme::Color edge;
  theme::Color edge_bottom;
  theme::Color text;
  friend bool operator==(const ButtonColours&, const ButtonColours&) = default;
};

ButtonColours button_colours(ButtonKind kind, ButtonState state, const theme::Palette& palette,
                             ButtonLook look);
// Paints the face; gives the corner radius it used.
float paint_button_face(ImDrawList& painter, Rect rect, ButtonKind kind, ButtonState state,
                        const ButtonColours& colours, FaceShape shape);

// The label as shown and its access character's byte offset in it.
// A face without a label (drop-down boxes), in the plain shape; an open one
// (its drop-down showing) has the hot colours with an accent edge. Gives the
// corner radius it used.
float draw_button_face(ImDrawList& painter, Rect rect, ButtonState state);

struct AccessLabel {
  std::string shown;
  std::optional<std::size_t> access; // byte offset of the access character
  friend bool operator==(const AccessLabel&, const AccessLabel&) = default;
};
AccessLabel access_label(std::string_view label);

struct Response {
  ImGuiID id = 0;
  bool enabled = true;
  bool clicked = false;
  bool hovered = false;
  bool held = false;
  bool focused = false;
  bool took_enter = false; // Enter clicked it, so the dialog's default must not run
  Rect rect{};             // where it senses the pointer
};

// The toolkit id of a widget of `kind` whose rect starts at its top-left
// corner (truncated to whole points), within the current window.
ImGuiID widget_id_at(std::string_view kind, Rect rect);

// A control that has become disabled while focused hands the keyboard focus
// on to the next control in Tab order.
void pass_focus_if_disabled(ImGuiID id, bool enabled);
// A pointer press on a control gives `id` the keyboard focus: the control's
// own, or the list a row of it belongs to (the row's press, which focuses the
// row itself first, hands it on).
void focus_on_press(ImGuiID id, const Response& response);

// The interaction every clickable control shares: registered for Tab,
// clicked by the pointer or by Space while focused, focused by a press.
// One that is no tab stop is passed over by Tab.
enum class TabStop : std::uint8_t { yes, no };
Response interact(Rect hit, ImGuiID id, bool enabled, TabStop tab_stop = TabStop::yes);

// The window's default button: Enter presses it (see KeyClaims).
void as_default_button(Response& response);
// Whether a push button of the current window whose focus cue showed took
// this frame's Enter: a dialog that reads Enter for its default action
// leaves it then.
bool enter_taken_by_button();

Response push_button(Rect rect, std::string_view label, ButtonKind kind, bool is_default);
// `push_button` with the translated English label; with `add_access_mark`
// an untranslated label gets its "&" before character `access_char_index`
// (at its end when it is shorter), a translation keeps its own marks.
Response button(Rect rect, std::string_view english, ButtonKind kind, bool is_default,
                bool add_access_mark = false, std::size_t access_char_index = 0);

// The translated English label painted as a link at logical (x, y), keyed by
// `key`: underlined under the pointer, focusable, clicked by the pointer or
// the keyboard. Opens nothing itself; answers whether it was clicked.
bool link(float x, float y, std::string_view english, std::string_view key);

} // namespace tov::winui
