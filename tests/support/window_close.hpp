#pragma once
// What a window manager sends when the user closes a window: WM_DELETE_WINDOW
// through WM_PROTOCOLS, which the program answers as it would the close box.
// Include it last: Xlib's macros (None, Bool, Status) break headers after it.

#include <string>

#include <X11/Xlib.h>

namespace tov::test {

// `window_id` in hexadecimal, as xdotool and xwininfo print it. False when the
// display cannot be opened.
inline bool ask_to_close(const std::string& display_name, const std::string& window_id) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display)
    return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = std::stoul(window_id, nullptr, 16);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  XCloseDisplay(display);
  return true;
}

} // namespace tov::test
