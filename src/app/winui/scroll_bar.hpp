#pragma once
// Scroll bars and the mouse wheel. The bar is the classic desktop one: an
// arrow button of 17 points at each end, the track between them and a
// proportional thumb, painted cell by cell from the theme's palette; a theme
// may ask for the "overlay" look, in which an idle bar is a thin line. The
// caller owns the offset; the bar reads it, changes it and clamps it every
// frame. The wheel is turned into lines separately, and an area that took
// this frame's wheel keeps it from the areas around it.
//
// Threads: the UI thread, inside a frame of a toolkit context.

#include <cstdint>

#include <imgui.h>

#include "app/winui/paint.hpp"

namespace tov::winui {

enum class ScrollPart : std::uint8_t { first_arrow = 0, second_arrow = 1, thumb = 2, track = 3, none = 4 };

inline constexpr float k_scroll_arrow = 17;
inline constexpr float k_scroll_bar_width = 17;

// Where the thumb is on a bar `len` long: its length J, the largest offset
// M, and its first and last point along (inclusive, whole points).
struct ScrollGeometry {
  float track = 0; // L
  float thumb = 0; // J
  float max_offset = 0;
  float start = 0; // S
  float end = 0;   // E
};
ScrollGeometry scroll_geometry(float len, float content, float viewport, float offset);

// Handles the pointer on the bar, clamps the offset to 0..M and paints the
// bar; true when the offset changed.
bool scrollbar(ImGuiID id, Rect bar, bool vertical, float content, float viewport, float line, float& offset);

// This frame's wheel in lines (positive towards the end), without Ctrl,
// Shift or Super held; marks the wheel used when not zero.
float wheel_scroll(float points_per_line, float lines_per_page);
// An inner area took the wheel in this frame already.
bool wheel_used_this_pass();

// Lines one notch of the wheel scrolls: the desktop's setting where it has
// one, else 3.
float wheel_lines_per_notch();

} // namespace tov::winui
