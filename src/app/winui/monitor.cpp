#include "app/winui/monitor.hpp"

#include <vector>

#include <GLFW/glfw3.h>

namespace tov::winui {

std::optional<PixelBox> monitor_work_area(int x, int y) {
  int count = 0;
  GLFWmonitor** monitors = glfwGetMonitors(&count);
  std::vector<PixelBox> areas;
  for (int i = 0; i < count; ++i) {
    // On X11 the library takes the window manager's _NET_WORKAREA, cut to
    // the monitor; without a window manager it is the whole monitor.
    int left = 0, top = 0, width = 0, height = 0;
    glfwGetMonitorWorkarea(monitors[i], &left, &top, &width, &height);
    areas.push_back({left, top, left + width, top + height});
  }
  return nearest_area(areas, x, y);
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
