/*
 * Standing guards form a per-thread chain, innermost first, and the process-wide Xlib handler
 * walks it to charge an error to the nearest guard that covers its connection and serial. What
 * none covers is passed on. A count is read, and a guard unlinked, after an XSync, since errors
 * arrive later than their requests.
 */
#include "platform/x_error_guard.hpp"

#include <X11/Xlib.h>

namespace tov::platform {
namespace {

// The innermost guard standing on this thread.
thread_local XErrorGuard* t_innermost = nullptr;

} // namespace

struct XErrorRoute {
  static int on_error(Display* display, XErrorEvent* event) {
    XErrorGuard* outermost = nullptr;
    for (XErrorGuard* guard = t_innermost; guard; guard = guard->outer_) {
      // Serials grow per connection; one from before the guard is not its.
      if (guard->display_ == display && event->serial >= guard->first_request_) {
        ++guard->errors_;
        return 0;
      }
      outermost = guard;
    }
    // An inner guard has normally saved on_error itself, so passing the error there would recurse;
    // the outermost guard's saved handler leads out.
    auto previous = outermost ? reinterpret_cast<XErrorHandler>(outermost->previous_) : nullptr;
    return previous ? previous(display, event) : 0;
  }
};

XErrorGuard::XErrorGuard(_XDisplay* display)
    : display_(display), first_request_(display ? NextRequest(display) : 0),
      previous_(reinterpret_cast<int (*)(_XDisplay*, void*)>(XSetErrorHandler(XErrorRoute::on_error))),
      outer_(t_innermost) {
  t_innermost = this;
}

XErrorGuard::~XErrorGuard() {
  if (display_)
    XSync(display_, False);
  t_innermost = outer_;
  XSetErrorHandler(reinterpret_cast<XErrorHandler>(previous_));
}

int XErrorGuard::errors() {
  if (display_)
    XSync(display_, False);
  return errors_;
}

bool XErrorGuard::failed() {
  return errors() != 0;
}

} // namespace tov::platform
