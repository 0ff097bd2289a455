#pragma once
// Whether the notification-area icon can be seen: the window decides from it
// whether closing the main window may hide it there. Asking the system is
// slow on some desktops, so the answer is kept for a second.
//
// Threads: the UI thread (the watch is the window's own).

#include <chrono>
#include <functional>
#include <optional>

namespace tov::app {

struct TrayWatch {
  // The window's side (empty until the window fills it): whether there is a
  // notification-area icon, and whether the system gives it a rectangle.
  std::function<bool()> has_icon;
  std::function<bool()> system_shows;
  // The last answer of the system and when it came.
  std::optional<std::pair<bool, std::chrono::steady_clock::time_point>> cached;
};

// Without an icon: true. With TOV_TEST_TRAY_VISIBLE set: true exactly when it
// is "1". Otherwise the system's answer, asked again once the kept one is a
// whole second old.
bool tray_icon_visible(TrayWatch& watch,
                       std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// The same without the kept answer: with an icon and without the variable,
// the system is asked now and its answer kept.
bool tray_visible_now(TrayWatch& watch,
                      std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

} // namespace tov::app
