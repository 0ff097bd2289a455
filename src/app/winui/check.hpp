#pragma once
// Check boxes bound to a boolean and radio buttons told whether they are
// selected: a 13 x 13 box or circle at (x, y) with its label 16 points to
// the right (mirrored inside a right-to-left region), the label clickable,
// Space toggling while focused and Enter left to the dialog. The box and the
// circle are painted in the theme's check look.
//
// Threads: the UI thread, inside a frame of a toolkit context.

#include <optional>
#include <span>
#include <string_view>

#include "app/winui/button.hpp"

namespace tov::winui {

enum class CheckLook : std::uint8_t {
  fluent = 0,
  square = 1,
  adwaita = 2,
  breeze = 3,
  luna = 4,
  aero = 5,
  aqua = 6
};

struct CheckFrame {
  bool has_fill = false;
  theme::Color fill;
  theme::Color edge;
  friend bool operator==(const CheckFrame&, const CheckFrame&) = default;
};

CheckFrame check_frame_colours(ButtonState state);
theme::Color check_on_colour(ButtonState state);
CheckFrame breeze_check_colours(ButtonState state, bool checked);

// `box` is in screen points (already mirrored).
void paint_check_box(ImDrawList& painter, Rect box, bool checked, ButtonState state);
// The glossy looks (luna, aero, aqua) of a box or, with `radio`, a circle in
// the 13 x 13 `box`: paints and answers true in those looks, else paints
// nothing and answers false.
bool paint_gloss_check(ImDrawList& painter, Rect box, bool checked, ButtonState state, bool radio);
// The glossy mark: a shaded dot in a circle, a tick in a box.
void gloss_mark(ImDrawList& painter, Rect box, bool radio, theme::Color colour, float width);
// A box filled with the on colour and a bar across it (a "mixed" state),
// its logical x mirrored inside a right-to-left region.
void draw_mixed_box(ImDrawList& painter, float x, float y);
void paint_radio_circle(ImDrawList& painter, ImVec2 centre, bool selected, ButtonState state);

// A focused toggle does not take Enter: it stays the dialog's default action.
Response ignore_enter_click(Response response);

// A label starting at logical `label_x`, cut with "..." to end 6 points
// before the visible area's edge, and in fit mode 1 also 5 points before
// `limit`: the text to show and whether it was cut.
struct FittedLabel {
  std::string shown;
  bool cut = false;
  friend bool operator==(const FittedLabel&, const FittedLabel&) = default;
};
FittedLabel fit_label(ImDrawList& painter, float label_x, std::string_view label, int fit_mode, float limit);

// A label that does not fit is cut (`fit_label`) and shows its whole text
// under the pointer. Fit mode 2: a label too long for its line is split
// into two lines (the second 13 points below; the response's rect then
// covers both), each then cut as mode 0.
Response check_box(float x, float y, bool& value, std::string_view label, bool enabled, int fit_mode = 0,
                   float limit = 0);
Response radio_button(float x, float y, bool selected, std::string_view label, bool enabled, int fit_mode = 0,
                      float limit = 0);

// The unlabelled check square of a list row at logical (x, y), keyed by
// (key, index): a click flips the value; it never takes the keyboard focus,
// so Tab passes over it and it shows no focus cue. Answers whether clicked.
bool check_square(float x, float y, bool& value, std::string_view access_label, std::string_view key,
                  std::uint64_t index);

// Makes `rect` (logical; usually a caption the caller painted) flip the value
// when clicked; it senses clicks only.
Response toggle_on_click(Rect rect, std::string_view key, bool& value);

// After a group's radio buttons: the arrows move the focus (and so the
// selection) to the next enabled button, wrapping round; gives its index.
std::optional<std::size_t> radio_group_arrows(std::span<const Response> group);

} // namespace tov::winui
