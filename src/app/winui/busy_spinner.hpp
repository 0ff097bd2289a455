#pragma once
// The busy indicator's arc: a three-quarter turn of a circle whose start
// follows the frame's clock (5 radians a second, clockwise on screen), so
// every spinner drawn in a frame points the same way. It keeps no state of
// its own; the drawing strokes the ring and this line and asks for the next
// frame. The arc is pure (any thread); the painting runs on the UI thread.

#include <array>

#include <imgui.h>

namespace tov::winui {

struct SpinnerPoint {
  float x = 0;
  float y = 0;
  friend bool operator==(const SpinnerPoint&, const SpinnerPoint&) = default;
};

inline constexpr std::size_t k_spinner_points = 25;

// The arc's 25 points for the frame time `seconds` around (cx, cy).
std::array<SpinnerPoint, k_spinner_points> busy_spinner_arc(float seconds, float cx, float cy, float radius);

// Paints the ring (table line) and the arc (accent) at the frame's time
// around the screen point (cx, cy) and asks for the next frame, so that the
// spinner turns while it is drawn.
void busy_spinner(ImDrawList& painter, float cx, float cy, float radius);

} // namespace tov::winui
