#include "app/host/x11_tree.hpp"

#include <X11/Xlib.h>

#include "platform/x_error_guard.hpp"

namespace tov::viewport::x11 {
namespace {

std::optional<XWindowAttributes> attributes_of(Display* display, XWindow window) {
  platform::XErrorGuard guard(display);
  XWindowAttributes a{};
  if (!XGetWindowAttributes(display, ::Window(window), &a) || guard.failed())
    return std::nullopt;
  return a;
}

Box box_of(const XWindowAttributes& a) {
  return Box{a.x, a.y, a.x + a.width, a.y + a.height};
}

} // namespace

std::optional<XWindow> top_level(Display* display, XWindow window) {
  platform::XErrorGuard guard(display);
  ::Window at = ::Window(window);
  // A chain deeper than this is no window manager's.
  for (int depth = 0; depth < 64; ++depth) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    const Status asked = XQueryTree(display, at, &root, &parent, &children, &count);
    if (children)
      XFree(children);
    if (!asked || guard.failed())
      return std::nullopt;
    if (parent == 0 || parent == root)
      return XWindow(at);
    at = parent;
  }
  return std::nullopt;
}

std::optional<Box> viewable_box(Display* display, XWindow window) {
  const auto a = attributes_of(display, window);
  if (!a || a->map_state != IsViewable)
    return std::nullopt;
  return box_of(*a);
}

std::optional<Box> covering_box(Display* display, XWindow window) {
  const auto a = attributes_of(display, window);
  if (!a || a->map_state != IsViewable || a->override_redirect || a->c_class != InputOutput)
    return std::nullopt;
  return box_of(*a);
}

std::optional<std::vector<XWindow>> stacking_order(Display* display) {
  platform::XErrorGuard guard(display);
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  const Status asked = XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
  std::optional<std::vector<XWindow>> order;
  if (asked && !guard.failed())
    order.emplace(children, children + count);
  if (children)
    XFree(children);
  return order;
}

bool raise(Display* display, XWindow window) {
  platform::XErrorGuard guard(display);
  XRaiseWindow(display, ::Window(window));
  return !guard.failed();
}

} // namespace tov::viewport::x11
