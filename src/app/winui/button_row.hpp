#pragma once
// Rows of push buttons whose widths follow their translated labels, laid out
// from a right edge, from the dialogs' left margin, or right-aligned as a
// finished row; and the auto-repeat of arrow buttons that fire again while
// held down.
//
// Threads: the UI thread, inside a frame of a toolkit context.

#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>

#include "app/winui/button.hpp"

namespace tov::winui {

// A button of a layout: its English label and its least width.
struct ButtonEntry {
  std::string_view label;
  float minimum = 0;
};
// A button of a finished row.
struct RowButton {
  std::string_view label;
  ButtonKind kind = ButtonKind::normal;
};

using ButtonPlaces = std::vector<std::pair<float, float>>; // (x, width) per entry, in order

// The translated label (its "&" marks measured too) plus 24, at least 73.
float label_button_width(std::string_view english);
// The minimum when the translated label (without "&" marks) fits it with 4
// points to spare, else the label plus 16 up to `maximum` (never below the
// minimum).
float button_width(std::string_view english, float minimum, float maximum);
// Packed leftwards from `right`, `gap` apart: the last entry ends at `right`.
ButtonPlaces buttons_right(float right, float gap, std::span<const ButtonEntry> entries, float maximum);
// From the dialogs' left margin (11), `gap` apart.
ButtonPlaces buttons_left(float gap, std::span<const ButtonEntry> entries, float maximum);
// The buttons right-aligned in `width` from x, 8 apart, 21 high from
// y + y_offset, mirrored inside a right-to-left region; their responses in
// order.
std::vector<Response> button_row(float x, float y, float width, float y_offset, std::span<const RowButton> buttons);

// Whether the arrow `id`, held down per `response`, fires in this frame: at
// once when pressed, again after 0.4 s, then every 0.05 s while held over it.
bool repeat_button(ImGuiID id, const Response& response);

} // namespace tov::winui
