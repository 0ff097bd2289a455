#include "platform/x_clipboard.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include "base/time_left.hpp"
#include "base/utf8.hpp"

namespace tov::platform {
namespace {

using ClipboardClock = std::chrono::steady_clock;
// A property is read in pieces of this many 32-bit units.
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

// Handles the connection's events until `wanted` takes one: false when
// none did by `deadline`.
template <class Wanted>
bool wait_event(Display* display, ClipboardClock::time_point deadline, Wanted&& wanted) {
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (wanted(event))
        return true;
    }
    const int left = milliseconds_left(deadline);
    if (left == 0)
      return false;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    if (::poll(&fd, 1, left) < 0)
      return false;
  }
}

// Waits for the owner's answer to a conversion into `property` of `window`:
// whether it put the text there (false: refused or too slow).
bool answered(Display* display, ::Window window, Atom target, ClipboardClock::time_point deadline) {
  bool put = false;
  const bool came = wait_event(display, deadline, [&](const XEvent& event) {
    if (event.type != SelectionNotify || event.xselection.requestor != window ||
        event.xselection.target != target)
      return false;
    put = event.xselection.property != None;
    return true;
  });
  return came && put;
}

// The whole of `property` of `window`, read in pieces and then deleted (for
// an owner sending in parts, the deletion asks for the next part); none
// when it cannot be read or is not of 8-bit units.
struct Property {
  Atom type = None;
  std::string bytes;
};
std::optional<Property> take_whole(Display* display, ::Window window, Atom property) {
  Property whole;
  long offset = 0;
  for (;;) {
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, offset, k_clipboard_longs, False, AnyPropertyType,
                           &whole.type, &format, &count, &after, &data) != Success)
      return std::nullopt;
    const bool bytes = format == 8;
    if (data && bytes)
      whole.bytes.append(reinterpret_cast<const char*>(data), count);
    if (data)
      XFree(data);
    if (!bytes && whole.type != None && count > 0) {
      XDeleteProperty(display, window, property);
      return whole.type == XInternAtom(display, "INCR", False) ? std::optional(whole) : std::nullopt;
    }
    if (whole.type == None)
      return std::nullopt;
    if (after == 0)
      break;
    // The offset counts 32-bit units; every piece but the last is whole ones.
    offset += static_cast<long>(count / 4);
  }
  XDeleteProperty(display, window, property);
  return whole;
}

// Waits for the owner to put the next part into `property`.
bool next_part(Display* display, ::Window window, Atom property, ClipboardClock::time_point deadline) {
  return wait_event(display, deadline, [&](const XEvent& event) {
    return event.type == PropertyNotify && event.xproperty.window == window &&
           event.xproperty.atom == property && event.xproperty.state == PropertyNewValue;
  });
}

// The answer put into `property`, as UTF-8: at once, or in parts (INCR)
// until an empty one; none when it is not text of 8-bit units or the parts
// do not all come before `deadline`.
std::optional<std::string> take_property(Display* display, ::Window window, Atom property, Atom incr,
                                         ClipboardClock::time_point deadline) {
  std::optional<Property> answer = take_whole(display, window, property);
  if (!answer)
    return std::nullopt;
  if (answer->type == incr) {
    // Deleting the announcement (done) asks for the first part.
    std::string text;
    Atom type = None;
    for (;;) {
      if (!next_part(display, window, property, deadline))
        return std::nullopt;
      std::optional<Property> part = take_whole(display, window, property);
      if (!part || part->type == incr)
        return std::nullopt;
      if (part->bytes.empty())
        break;
      type = part->type;
      text += part->bytes;
    }
    answer = Property{type, std::move(text)};
  }
  // An owner may answer with its own form, whatever was asked for.
  if (answer->type == XA_STRING)
    return latin1_to_utf8(answer->bytes);
  return std::move(answer->bytes);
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
  // A text sent in parts announces each part by a change of the property.
  XSelectInput(display, window, PropertyChangeMask);
  const auto deadline = ClipboardClock::now() + limit;
  std::optional<std::string> text;
  for (const Atom target : {utf8, Atom(XA_STRING)}) {
    XConvertSelection(display, clipboard, target, property, window, CurrentTime);
    XFlush(display);
    if (!answered(display, window, target, deadline))
      continue;
    text = take_property(display, window, property, incr, deadline);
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
