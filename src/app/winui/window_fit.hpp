#pragma once
// Keeping a native window on its monitor: the room a window may fill on the
// monitor nearest to a point (the work area less 16 points across and 40
// down, or the screen a test run names in TOV_TEST_SCREEN), the work area
// itself (none in off-screen test runs), and fitting a window to them: a
// new inner size, then a new place per axis, each sent only when it moves
// by more than half a point.
//
// Units: screen points are the window system's own (pixels divided by the
// native pixel density); a window's points are its screen points divided by
// the interface zoom, the units its frame is laid out in.
//
// Threads: the UI thread; TOV_TEST_SCREEN is read once per process
// (thread-safe).

#include <optional>
#include <string_view>

#include "app/host/fit_window.hpp"
#include "app/winui/monitor.hpp"
#include "app/winui/paint.hpp"

namespace tov::viewport {
class NativeWindow;
class Viewport;
} // namespace tov::viewport

namespace tov::main_window {

// Width, a lower-case "x", height, each side trimmed and read as a positive
// decimal number of pixels; anything else is none.
std::optional<Size> parse_test_screen(std::optional<std::string_view> value);
// TOV_TEST_SCREEN, read once.
std::optional<Size> test_screen_size();

// What turns pixels into a window's points.
struct WindowScale {
  float density = 1; // pixels per screen point
  float zoom = 1;
};

// The room a window may fill, in its points: the work area (or the test
// screen, with 40 pixels taken off its height) less 16 points of width and
// 40 of height at the window's zoom.
std::optional<Size> usable_size(std::optional<winui::PixelBox> work_area, std::optional<Size> test_screen,
                                WindowScale scale);
// The same for the monitor nearest to (x, y) in screen points.
std::optional<Size> usable_monitor_size(float x, float y, WindowScale scale);

// The work area of the monitor nearest to (x, y), both in screen points;
// none while an off-screen run keeps the windows off the screen, or when
// no monitor answers.
std::optional<winui::Rect> monitor_work_area_points(float x, float y, float density = 1);

// One fit, all in the window's points.
struct FitInput {
  std::optional<winui::Rect> inner; // the window's content
  std::optional<winui::Rect> outer; // with the window manager's frame
  bool maximized = false;
  std::optional<Size> usable;
  std::optional<winui::Rect> work_area;
  Size wanted;
  std::optional<Size> content;
};
struct FitPlan {
  std::optional<Size> inner_size;
  std::optional<std::pair<float, float>> outer_position;
  friend bool operator==(const FitPlan&, const FitPlan&) = default;
};
inline constexpr float k_least_room = 120;
inline constexpr float k_least_move = 0.5F;
FitPlan plan_fit(const FitInput& input);

// Fits the window to the monitor under its centre: at least `wanted` where
// the room allows, a `content` size with room for a scroll bar on a side
// whose other side does not fit, never past the room; then back inside the
// work area. False when its monitor did not answer (nothing changed).
bool fit_window_to_monitor(viewport::NativeWindow& window, Size wanted, std::optional<Size> content);

} // namespace tov::main_window
