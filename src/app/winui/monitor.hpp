#pragma once
// The monitors the window system knows: the work area (the monitor less
// the panels and docks the window manager reserves, its _NET_WORKAREA) of
// the monitor nearest to a point. The one place the main window and the
// popup menus ask the window system about monitors.
//
// Threads: the UI thread (the windowing library's calls are its).

#include <optional>

namespace tov::winui {

// (left, top, right, bottom) in pixels of the screen.
struct PixelBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

// Of the work areas `areas`, the one nearest to (x, y) (distance 0 inside
// it; the first on a tie); none when no area has a size.
template <typename Range> std::optional<PixelBox> nearest_area(const Range& areas, int x, int y);

// The work area of the monitor nearest to the point; none when the window
// system names no monitor.
std::optional<PixelBox> monitor_work_area(int x, int y);

// Whether a monitor's whole rectangle (not only its work area) holds the
// point.
bool point_on_a_monitor(int x, int y);

template <typename Range> std::optional<PixelBox> nearest_area(const Range& areas, int x, int y) {
  std::optional<PixelBox> best;
  long long best_distance = 0;
  for (const PixelBox& a : areas) {
    if (a.width() <= 0 || a.height() <= 0)
      continue;
    const long long dx = x < a.left ? a.left - x : x >= a.right ? x - a.right + 1 : 0;
    const long long dy = y < a.top ? a.top - y : y >= a.bottom ? y - a.bottom + 1 : 0;
    const long long distance = dx * dx + dy * dy;
    if (!best || distance < best_distance) {
      best = a;
      best_distance = distance;
    }
  }
  return best;
}

} // namespace tov::winui
