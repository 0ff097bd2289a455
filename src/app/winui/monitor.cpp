#include "app/winui/monitor.hpp"

#include <cstdint>
#include <vector>

#include <GLFW/glfw3.h>

#include "app/host/input_glue.hpp"

namespace tov::winui {

namespace {

// Each ask is a round trip to the X server, and every open dialog's frame
// asks: the areas are read again once they are a second old and the user
// did something since (a panel the user moves counts within a second of
// the next input), else once they are ten seconds old, so that a window
// left alone wakes the server seldom.
constexpr double k_areas_kept_s = 1.0;
constexpr double k_areas_kept_idle_s = 10.0;

struct KnownAreas {
  std::vector<PixelBox> areas;
  double read_at = -1;
  std::uint64_t events = 0; // the input events seen when read
};

const std::vector<PixelBox>& work_areas() {
  static KnownAreas known;
  const double now = glfwGetTime();
  const std::uint64_t events = viewport::input_events();
  const double kept = events == known.events ? k_areas_kept_idle_s : k_areas_kept_s;
  if (known.read_at >= 0 && now >= known.read_at && now - known.read_at < kept)
    return known.areas;
  known.areas.clear();
  int count = 0;
  GLFWmonitor** monitors = glfwGetMonitors(&count);
  for (int i = 0; i < count; ++i) {
    // On X11 the library takes the window manager's _NET_WORKAREA, cut to
    // the monitor; without a window manager it is the whole monitor.
    int left = 0, top = 0, width = 0, height = 0;
    glfwGetMonitorWorkarea(monitors[i], &left, &top, &width, &height);
    known.areas.push_back({left, top, left + width, top + height});
  }
  known.read_at = now;
  known.events = events;
  return known.areas;
}

} // namespace

std::optional<PixelBox> monitor_work_area(int x, int y) {
  return nearest_area(work_areas(), x, y);
}

bool point_on_a_monitor(int x, int y) {
  int count = 0;
  GLFWmonitor** monitors = glfwGetMonitors(&count);
  for (int i = 0; i < count; ++i) {
    int left = 0, top = 0;
    glfwGetMonitorPos(monitors[i], &left, &top);
    const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
    if (mode && x >= left && x < left + mode->width && y >= top && y < top + mode->height)
      return true;
  }
  return false;
}

} // namespace tov::winui
