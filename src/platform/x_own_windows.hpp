#pragma once
// The program's own windows as the X server may lose them. Another program
// can destroy a window of ours (a desktop's "close window" tool, `xdotool
// windowclose`), and Xlib's default error handler ends the process at the
// first request on a window that is gone, such as the next buffer swap.
// While the handler set here stands, a request on a window of ours that is
// gone fails alone: the window is then known as lost, and its owner closes
// it as if the user had. So does a request on another program's window that
// is gone (the answer to its clipboard request after it ended). Every other
// error goes to the handler that was in place before.
//
// Threads: the thread that makes the windows and reads the display's events.

#include <initializer_list>

struct _XDisplay;

namespace tov::platform {

// Counts `window` and the drawables made for it (a GL surface) as one
// window of ours.
void own_window(unsigned long window, std::initializer_list<unsigned long> drawables = {});
// The program closes `window` itself: no longer watched. A lost window's
// names stay known, so that the requests of its closing fail quietly.
void disown_window(unsigned long window);

// Puts the handler in place again: the windowing library sets the default
// one back after its own guarded requests.
void watch_own_windows(_XDisplay* display);
bool window_lost(unsigned long window);
// Asks the server whether `window` of ours still stands (a round trip);
// one that is gone is lost from then on. Before a request that waits for
// the window to show: a window that is gone never shows.
bool window_stands(_XDisplay* display, unsigned long window);

} // namespace tov::platform
