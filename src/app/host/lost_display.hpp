#pragma once
// When the X server goes away (it ended, or the connection broke) the GL
// contexts go with it, and Xlib ends the process from inside whatever call
// noticed. The hook set here runs first, so the list is saved before that.
//
// Threads: set and cleared on the UI thread; it runs on the UI thread.

#include <functional>

namespace tov::window_mode {

// Empty: nothing more than Xlib's own ending.
void set_lost_display_hook(std::function<void()> hook);

} // namespace tov::window_mode
