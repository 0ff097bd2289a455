/*
 * Works out a size and position that keep a window inside its monitor's work area, as far as its
 * minimum size allows, and applies them through GLFW. The arithmetic in fit_to_work_area touches
 * no window; fit_window_to_monitor feeds it the window's current position.
 */
#include "app/host/fit_window.hpp"

#include <algorithm>
#include <cmath>

#include <GLFW/glfw3.h>

#include "app/host/input_glue.hpp"

namespace tov::main_window {

Placed fit_to_work_area(std::array<float, 4> work_area, float x, float y, Size minimum, Size wanted) {
  const auto [left, top, right, bottom] = work_area;
  const float room_w = std::max(right - left, 0.0F);
  const float room_h = std::max(bottom - top, 0.0F);
  float width = wanted.width;
  float height = wanted.height;
  // A side cut short needs a scroll bar on the other.
  const bool cut_h = height > room_h;
  const bool cut_w = width > room_w;
  // In a 1000 by 600 area, a wanted 400 by 700 is cut in height, so the width grows to 417 and the
  // height ends at 600.
  if (cut_h)
    width += k_scroll_room;
  if (cut_w)
    height += k_scroll_room;
  // The minimum is applied last and so wins over the room.
  width = std::max(std::min(width, room_w), minimum.width);
  height = std::max(std::min(height, room_h), minimum.height);
  // The inner max keeps clamp's bounds in order when the window is wider than the area; it then
  // sits at the left edge.
  x = std::clamp(x, left, std::max(left, right - width));
  y = std::clamp(y, top, std::max(top, bottom - height));
  return {x, y, width, height};
}

bool fit_window_to_monitor(viewport::Viewport& viewport, viewport::NativeWindow& window, Size minimum,
                           Size wanted, Placement placement) {
  const auto [x, y] = viewport.screen_position(window);
  auto area = viewport.work_area(float(x), float(y));
  if (!area)
    return false;
  const Placed placed = fit_to_work_area(*area, float(x), float(y), minimum, wanted);
  glfwSetWindowSizeLimits(window.glfw(), int(minimum.width), int(minimum.height), GLFW_DONT_CARE,
                          GLFW_DONT_CARE);
  glfwSetWindowSize(window.glfw(), int(std::lround(placed.width)), int(std::lround(placed.height)));
  viewport::forget_sizes(window);
  if (placement == Placement::inside_work_area && (int(placed.x) != x || int(placed.y) != y))
    glfwSetWindowPos(window.glfw(), int(placed.x), int(placed.y));
  window.damaged = true;
  return true;
}

} // namespace tov::main_window
