#pragma once
// Small pieces the windows share: the level meter, the expand/collapse
// chevron, the information banner at the top of the helper and extension
// windows, and the name of the start-at-login entry.
//
// Threads: the UI thread, inside a frame of a toolkit context.

#include <string>
#include <string_view>

#include <imgui.h>

#include "app/winui/paint.hpp"

namespace tov::winui {

// A fraction 0..1 filled from the left, also in right-to-left layouts;
// assistive technology reads it as a progress bar in percent.
void meter(ImDrawList& painter, Rect rect, float fraction);
// The accessibility node of the meter drawn at `rect` in the current window.
ImGuiID meter_id(Rect rect);

// A small filled triangle: down when expanded, else towards the reading
// direction's end.
void draw_chevron(ImDrawList& painter, float x, float y, bool expanded);

// The banner's extra height for `lines` lines of body text: two fit.
float banner_extra_height(int lines);

// Paints the banner with its top-left corner at (x, y) (520 x 84 plus the
// extra height its body needs) and gives the extra height in effect this
// frame; the caller moves what is below down by it. The height follows the
// body's line count one frame late.
float banner(ImDrawList& painter, float x, float y, std::string_view banner_id, std::string_view headline,
             std::string_view body);

} // namespace tov::winui
