#pragma once
// The main window's size and place across runs: the window opens where and
// as large as it was left, when that is still usable, and what the user
// makes of it is written back into the settings (and so the list file).
// Neither happens in off-screen test runs or when TOV_ZOOM fixes the scale.
//
// Threads: the UI thread (the windowing library's calls are its).

#include <functional>
#include <optional>

#include "app/host/viewport.hpp"
#include "app/settings/settings.hpp"
#include "app/winui/monitor.hpp"

namespace tov::window_geometry {

// Whether the run keeps the geometry: not off screen, no fixed scale.
struct RunMode {
  bool offscreen = false;
  bool zoom_fixed = false;
};
// This process's run (TOV_OFFSCREEN, TOV_ZOOM).
RunMode this_run();

// Whether a monitor of the screen holds the point (window-system units).
using OnAMonitor = std::function<bool(int x, int y)>;
using winui::point_on_a_monitor;

// The saved geometry when it may be used: present, at least 600 x 300, the
// point 40 right of and 10 below its corner on a monitor, and a run that
// keeps the geometry.
std::optional<settings::WindowPlacement> usable_saved_window(const settings::Settings& settings, RunMode run,
                                                             const OnAMonitor& on_a_monitor);

// The main window as it opens: the saved size and place when usable (the
// place being the outer corner, frame included), else
// 930 x 470 (1100 x 720 under the design system's own theme) times `scale`;
// maximized as left, except off screen.
viewport::WindowSpec main_window_spec(const settings::Settings& settings, float scale, RunMode run,
                                      const OnAMonitor& on_a_monitor);

// What the window system says of the window now.
struct Seen {
  bool minimized = false;
  std::optional<bool> maximized;                  // none: not known
  std::optional<settings::WindowPlacement> place; // outer corner and inner size, when known
};
// The place kept of a window whose content stands at (content_x,
// content_y) inside a frame `frame_left` wide on the left and `frame_top`
// high above it: the frame's corner and the content's size.
settings::WindowPlacement outer_place(int content_x, int content_y, int width, int height, int frame_left,
                                      int frame_top);
Seen seen_of(viewport::NativeWindow& window);

// Takes what was seen into the settings: the maximized state, and the place
// while not maximized (a minimized window changes nothing). `maximized_now`
// keeps the last state seen. Tells whether the settings changed.
bool note(settings::Settings& settings, bool& maximized_now, const Seen& seen, RunMode run);

} // namespace tov::window_geometry
