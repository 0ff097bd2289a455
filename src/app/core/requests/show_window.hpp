#pragma once
// A request's `show` field names a window to open ("options:logins",
// "menu:2:theme", "crash-test:spin"). The names that run UI commands run
// them, the window layer's own names are queued for it; the crash tests,
// which exist to exercise the crash monitor and the hang watch, run here
// and only when TOV_CRASH_TEST is exactly "1".
//
// Threads: the application object's owner (the UI thread in window mode).

#include <string>
#include <string_view>

namespace tov::app {

struct App;

struct ShowRequest {
  std::string name;   // before the first ':'
  std::string detail; // after it; empty without one
  friend bool operator==(const ShowRequest&, const ShowRequest&) = default;
};

ShowRequest split_show(std::string_view show);

// The Options window's page for a detail: "types" 1 ... "remote"/"pair" 11,
// anything else 0.
int options_page(std::string_view detail);

// Whether the window layer itself carries out the name (menus, the zoom,
// sample windows...); the names of commands are not among them.
bool window_layer_name(std::string_view name);

// Carries out one show request: crash tests and commands here, a name of
// the window layer pushed to it (nothing without a window). Whether the
// name is one of a window or command (without a window, one of a command).
bool show_by_name(App& app, std::string_view show);

} // namespace tov::app
