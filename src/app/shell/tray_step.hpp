#pragma once
// The notification-area icon's part of every frame: the icon made once,
// kept current, the actions chosen on it carried out in the order they
// came, and the rules that decide what closing or minimising the main
// window does while there is an icon (hidden there, or minimised to the
// taskbar when the desktop does not show the icon), as well as the wait
// for the notification area after a start with the desktop session.
//
// Threads: the UI thread.

#include <functional>
#include <optional>
#include <string>

#include "app/core/app/app.hpp"
#include "app/host/viewport.hpp"
#include "app/shell/tray.hpp"

namespace tov::app {

// Beside the windows: the icon once made, and whether it was tried.
struct TraySide {
  std::optional<tray::Tray> tray;
  bool attempted = false;
  // The main window's minimized state the minimise rule last acted on.
  bool iconified_seen = false;
  // Whether the desktop showed the icon when last looked at.
  bool shown_seen = false;
};

// Once per frame, before the main window draws.
void tray_step(App& app, TraySide& side, viewport::NativeWindow& main);

// Drops the icon; the application no longer asks it.
void tray_close(App& app, TraySide& side);

} // namespace tov::app
