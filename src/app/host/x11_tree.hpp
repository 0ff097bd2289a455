#pragma once
// Questions about X windows this program does not own: the window
// manager's frames around ours and the windows of other programs. Any of
// them may be gone by the time a request reaches the server; each request
// here runs under an error guard, so such a window costs its own answer
// (none, or false) and nothing else.
//
// Threads: the thread that owns the display connection.

#include <cstdint>
#include <optional>
#include <vector>

struct _XDisplay;

namespace tov::viewport::x11 {

using XWindow = std::uint64_t;

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool overlaps(const Box& o) const {
    return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
  friend bool operator==(const Box&, const Box&) = default;
};

// The window's ancestor that is a child of the root: the frame the window
// manager put around it, or the window itself without one. None when the
// window, or an ancestor on the way up, is gone.
std::optional<XWindow> top_level(_XDisplay* display, XWindow window);

// Where the window lies, when it is viewable (mapped, and all its
// ancestors); none when it is not, or gone.
std::optional<Box> viewable_box(_XDisplay* display, XWindow window);

// Where a window of another program lies when it can cover ours: viewable,
// managed (not override-redirect) and drawn (InputOutput). None otherwise,
// or when it is gone.
std::optional<Box> covering_box(_XDisplay* display, XWindow window);

// The root window's children, bottom of the stack first; none when the
// server refused the question.
std::optional<std::vector<XWindow>> stacking_order(_XDisplay* display);

// Raises the window in the stack, asking for no focus; false when it is gone.
bool raise(_XDisplay* display, XWindow window);

} // namespace tov::viewport::x11
