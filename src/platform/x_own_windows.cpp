#include "platform/x_own_windows.hpp"

#include <algorithm>
#include <vector>

#include <X11/Xlib.h>

#include "platform/x_error_guard.hpp"

namespace tov::platform {
namespace {

struct OwnWindow {
  unsigned long window = 0;
  std::vector<unsigned long> drawables;
  bool lost = false;
  bool closed = false;

  bool names(unsigned long id) const {
    return id == window || std::find(drawables.begin(), drawables.end(), id) != drawables.end();
  }
};

std::vector<OwnWindow>& own() {
  static std::vector<OwnWindow> windows;
  return windows;
}

// The GL extension's first error code; asked before any error comes, since
// a handler may not make requests of its own.
int& glx_first_error() {
  static int first = -1;
  return first;
}

XErrorHandler& previous() {
  static XErrorHandler handler = nullptr;
  return handler;
}

OwnWindow* naming(unsigned long id) {
  for (OwnWindow& w : own())
    if (w.names(id))
      return &w;
  return nullptr;
}

// A window that is gone, as the server tells it: no such window or
// drawable, or (for the GL surface) the extension's own "bad drawable" and
// "bad window" errors, which it numbers after its first error code.
bool says_gone(const XErrorEvent& event) {
  if (event.error_code == BadWindow || event.error_code == BadDrawable)
    return true;
  const int first = glx_first_error();
  constexpr int k_glx_bad_drawable = 2, k_glx_bad_window = 12;
  return first > 0 &&
         (event.error_code == first + k_glx_bad_drawable || event.error_code == first + k_glx_bad_window);
}

int on_error(Display* display, XErrorEvent* event) {
  if (OwnWindow* w = naming(event->resourceid)) {
    if (w->lost || w->closed)
      return 0;
    if (says_gone(*event)) {
      w->lost = true;
      return 0;
    }
  } else if (says_gone(*event)) {
    // A window that is not one of ours and is gone by the time a request on
    // it reaches the server (the answer to another program's clipboard
    // request after it ended, a look at a window manager's frame): that
    // request fails alone.
    return 0;
  }
  return previous() ? previous()(display, event) : 0;
}

} // namespace

void own_window(unsigned long window, std::initializer_list<unsigned long> drawables) {
  // An id the server gives again after a window of ours that was lost.
  std::erase_if(own(), [&](const OwnWindow& w) { return w.names(window); });
  own().push_back({window, std::vector<unsigned long>(drawables), false, false});
}

void disown_window(unsigned long window) {
  for (auto it = own().begin(); it != own().end(); ++it)
    if (it->window == window) {
      if (it->lost)
        it->closed = true;
      else
        own().erase(it);
      return;
    }
}

void watch_own_windows(Display* display) {
  if (!display)
    return;
  if (glx_first_error() < 0) {
    int opcode = 0, first_event = 0, first_error = 0;
    glx_first_error() =
        XQueryExtension(display, "GLX", &opcode, &first_event, &first_error) ? first_error : 0;
  }
  const XErrorHandler was = XSetErrorHandler(on_error);
  if (was != on_error)
    previous() = was;
}

bool window_stands(Display* display, unsigned long window) {
  if (!display || window_lost(window))
    return false;
  XWindowAttributes attributes{};
  XErrorGuard guard(display);
  const Status asked = XGetWindowAttributes(display, window, &attributes);
  if (!guard.failed() && asked != 0)
    return true;
  for (OwnWindow& w : own())
    if (w.window == window)
      w.lost = true;
  return false;
}

bool window_lost(unsigned long window) {
  for (const OwnWindow& w : own())
    if (w.window == window)
      return w.lost;
  return false;
}

} // namespace tov::platform
