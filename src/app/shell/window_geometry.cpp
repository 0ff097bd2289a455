/*
 * Decides where the main window opens and records where the user leaves it. At start the saved
 * placement is checked and becomes the window's specification, with default sizes as the fallback.
 * While running, the window's state is read into a snapshot, which is then merged into the
 * settings. Both directions use the frame's outer corner with the content's size, so a window does
 * not creep by the frame's thickness from run to run.
 */
#include "app/shell/window_geometry.hpp"

#include <cmath>
#include <cstdint>
#include <string>

#include <GLFW/glfw3.h>

#include "app/core/app/shared_ops.hpp"
#include "app/core/app/zoom.hpp"
#include "app/host/x11_window.hpp"
#include "base/saturate.hpp"

namespace tov::window_geometry {

RunMode this_run() {
  return {.offscreen = app::offscreen_on(), .zoom_fixed = main_window::zoom_override().has_value()};
}

std::optional<settings::WindowPlacement> usable_saved_window(const settings::Settings& settings, RunMode run,
                                                             const OnAMonitor& on_a_monitor) {
  if (!settings.window || run.offscreen || run.zoom_fixed)
    return std::nullopt;
  const auto [x, y, width, height] = *settings.window;
  // Compared unscaled: 600 x 300 passes, 599 x 300 does not.
  if (width < 600 || height < 300)
    return std::nullopt;
  // Saturating: a corner near the end of the range is on no monitor.
  const auto shifted = [](std::int32_t v, std::int32_t by) {
    // With `by` 40 and a corner 10 short of INT32_MAX, the sum would overflow, so INT32_MAX is
    // returned. The test holds for a `by` that is not negative.
    return v > INT32_MAX - by ? INT32_MAX : v + by;
  };
  // A point inside the window is tested rather than its corner, so one at x = -30 still counts
  // when (10, y + 10) is on a monitor.
  if (!on_a_monitor(shifted(x, 40), shifted(y, 10)))
    return std::nullopt;
  return settings.window;
}

viewport::WindowSpec main_window_spec(const settings::Settings& settings, float scale, RunMode run,
                                      const OnAMonitor& on_a_monitor) {
  viewport::WindowSpec spec;
  spec.min_width = int(std::lround(600 * scale));
  spec.min_height = int(std::lround(300 * scale));
  if (auto saved = usable_saved_window(settings, run, on_a_monitor)) {
    // The saved corner is the frame's; the window is placed by it.
    spec.position = std::pair{(*saved)[0], (*saved)[1]};
    spec.outer_position = true;
    spec.width = (*saved)[2];
    spec.height = (*saved)[3];
  } else {
    const bool own_theme = settings.theme == "oressa";
    // Halves round away from zero: at scale 1.25 the 930 x 470 default becomes 1163 x 588.
    spec.width = int(std::lround((own_theme ? 1100 : 930) * scale));
    spec.height = int(std::lround((own_theme ? 720 : 470) * scale));
  }
  if (run.offscreen) {
    auto [x, y] = app::offscreen_position();
    spec.position = std::pair{int(x), int(y)};
  } else {
    spec.maximized = settings.window_maximized;
  }
  return spec;
}

// Content at (108, 130) in a frame 8 wide and 30 high gives the corner (100, 100); the subtraction
// saturates instead of overflowing.
settings::WindowPlacement outer_place(int content_x, int content_y, int width, int height, int frame_left,
                                      int frame_top) {
  return {saturated_sub(content_x, frame_left), saturated_sub(content_y, frame_top), width, height};
}

Seen seen_of(viewport::NativeWindow& window) {
  GLFWwindow* glfw = window.glfw();
  Seen seen;
  seen.minimized = glfwGetWindowAttrib(glfw, GLFW_ICONIFIED) == GLFW_TRUE;
  seen.maximized = glfwGetWindowAttrib(glfw, GLFW_MAXIMIZED) == GLFW_TRUE;
  int x = 0, y = 0, width = 0, height = 0;
  glfwGetWindowPos(glfw, &x, &y);
  glfwGetWindowSize(glfw, &width, &height);
  // The corner kept is the outer one, the window manager's frame included
  // (none around the program's own title bar); the size is the content's.
  const viewport::FrameExtents frame = viewport::frame_extents(glfw);
  // An empty size leaves the place unknown, and `note` then keeps the saved one.
  if (width > 0 && height > 0)
    seen.place = outer_place(x, y, width, height, frame.left, frame.top);
  return seen;
}

bool note(settings::Settings& settings, bool& maximized_now, const Seen& seen, RunMode run) {
  if (run.offscreen || run.zoom_fixed || seen.minimized)
    return false;
  bool changed = false;
  // The maximized state is taken in before the place is looked at, so a window just maximized does
  // not overwrite the size it had before. An unknown state leaves the last one in force.
  if (seen.maximized) {
    maximized_now = *seen.maximized;
    if (settings.window_maximized != maximized_now) {
      settings.window_maximized = maximized_now;
      changed = true;
    }
  }
  // With nothing saved yet, any known place differs and is stored.
  if (!maximized_now && seen.place && settings.window != seen.place) {
    settings.window = seen.place;
    changed = true;
  }
  return changed;
}

} // namespace tov::window_geometry
