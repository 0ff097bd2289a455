#pragma once
// X errors as answers. Xlib's default error handler ends the process, and
// a request about a window this program does not own (another program's,
// the window manager's frame) fails whenever that window has gone since it
// was seen. While a guard stands, the errors of the requests made on its
// connection since it was made are counted instead: such a request fails
// alone and the caller tells by `failed`. Errors of other connections, and
// of requests made before the guard, go to the handler that was in place.
//
// Threads: the thread that makes the requests; guards nest on it. The error
// handler is process-wide and the windowing library resets it too, so a
// guard puts its own in place for its lifetime and gives the previous one
// back at its end.

struct _XDisplay;

namespace tov::platform {

class XErrorGuard {
public:
  explicit XErrorGuard(_XDisplay* display);
  // Waits for the answers to the guarded requests before the handler goes.
  ~XErrorGuard();
  XErrorGuard(const XErrorGuard&) = delete;
  XErrorGuard& operator=(const XErrorGuard&) = delete;

  // Whether a request made since the guard was made failed (waits for the
  // server's answers first).
  bool failed();
  // How many failed.
  int errors();

private:
  friend struct XErrorRoute;
  _XDisplay* display_;
  unsigned long first_request_;
  int errors_ = 0;
  int (*previous_)(_XDisplay*, void*);
  XErrorGuard* outer_;
};

} // namespace tov::platform
