#include "platform/x_clipboard.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include "base/utf8.hpp"

namespace tov::platform {
namespace {

using ClipboardClock = std::chrono::steady_clock;
// A clipboard text of more than this comes as INCR anyway.
constexpr long k_clipboard_longs = 1024 * 1024;

class ClipboardConnection {
public:
  ClipboardConnection() : display_(XOpenDisplay(nullptr)) {}
  ~ClipboardConnection() {
    if (display_)
      XCloseDisplay(display_);
  }
  ClipboardConnection(const ClipboardConnection&) = delete;
  ClipboardConnection& operator=(const ClipboardConnection&) = delete;
  Display* get() const { return display_; }

private:
  Display* display_;
};

// Latin-1: each byte is the code point of the same number.
std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes)
    utf8::append(out, static_cast<unsigned char>(c));
  return out;
}

// Waits for the owner's answer to a conversion into `property` of `window`:
// whether it put the text there (false: refused or too slow).
bool answered(Display* display, ::Window window, Atom target, ClipboardClock::time_point deadline) {
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == SelectionNotify && event.xselection.requestor == window &&
          event.xselection.target == target)
        return event.xselection.property != None;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - ClipboardClock::now());
    if (left.count() <= 0)
      return false;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(left.count())) < 0)
      return false;
  }
}

// The answer put into `property`, as UTF-8; none when it is not text of
// 8-bit units or comes in parts (INCR).
std::optional<std::string> take_property(Display* display, ::Window window, Atom property, Atom incr) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, k_clipboard_longs, True, AnyPropertyType, &type,
                         &format, &count, &after, &data) != Success)
    return std::nullopt;
  std::optional<std::string> text;
  if (data && type != incr && format == 8 && after == 0)
    text.emplace(reinterpret_cast<const char*>(data), count);
  if (data)
    XFree(data);
  // An owner may answer with its own form, whatever was asked for.
  if (text && type == XA_STRING)
    text = latin1_to_utf8(*text);
  return text;
}

} // namespace

std::optional<std::string> read_clipboard_text(std::chrono::milliseconds limit) {
  const ClipboardConnection connection;
  Display* display = connection.get();
  if (!display)
    return std::nullopt;
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  if (XGetSelectionOwner(display, clipboard) == None)
    return std::nullopt;
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom incr = XInternAtom(display, "INCR", False);
  const Atom property = XInternAtom(display, "_TOV_CLIPBOARD", False);
  const ::Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
  const auto deadline = ClipboardClock::now() + limit;
  std::optional<std::string> text;
  for (const Atom target : {utf8, Atom(XA_STRING)}) {
    XConvertSelection(display, clipboard, target, property, window, CurrentTime);
    XFlush(display);
    if (!answered(display, window, target, deadline))
      continue;
    text = take_property(display, window, property, incr);
    break;
  }
  XDestroyWindow(display, window);
  return text;
}

std::optional<std::uint64_t> clipboard_owner() {
  const ClipboardConnection connection;
  Display* display = connection.get();
  if (!display)
    return std::nullopt;
  const ::Window owner = XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False));
  if (owner == None)
    return std::nullopt;
  return owner;
}

} // namespace tov::platform
