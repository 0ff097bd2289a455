#pragma once
// Window mode: the start switches offered to a running program, or this
// start becomes the running one (instance lock, automation queue, channel,
// runtime, list, logging) and drives the application object from the native
// windows' one loop until the main window closes; then the list is saved.
//
// Threads: the main thread, which becomes the UI thread.

#include <string>
#include <vector>

namespace tov::window_mode {

// The process's exit code.
int run(std::vector<std::string> args);

} // namespace tov::window_mode
