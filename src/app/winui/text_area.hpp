#pragma once
// The scrolling text area: a read-only block of wrapped text (a report, the
// list of what is new) that scrolls by lines with the wheel, the scroll bar
// and, once it was clicked, the arrow, page and Home/End keys. Right-click
// copies the whole text. Its position (in lines) lives in the toolkit's
// per-id memory under the caller's id.
//
// Threads: the UI thread, inside a frame of a toolkit context.

#include <string_view>

#include <imgui.h>

#include "app/winui/paint.hpp"

namespace tov::winui {

// Wraps the text to right - x and paints its lines from the first baseline
// y, `step` apart, in the dialog font; gives the number of lines.
int paint_wrapped_lines(ImDrawList& painter, float x, float y, std::string_view text, theme::Color colour,
                        float right, float step);

// Lines the area shows at once.
int text_area_visible_lines(Rect rect, float line_height);

// `rect` in left-to-right terms (mirrored inside a mirror region).
void text_area(ImGuiID id, Rect rect, std::string_view text, theme::Color colour, float line_height);

// The area's position in lines.
float text_area_offset(ImGuiID id);

} // namespace tov::winui
