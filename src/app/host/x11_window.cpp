#include "app/host/x11_window.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include <GLFW/glfw3.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "app/host/x11_tree.hpp"
#include "platform/x_own_windows.hpp"

// NOTE: GLFW's native header also pulls in the XRandR headers, which this
// file does not need; these two are all it uses of it.
extern "C" {
Display* glfwGetX11Display(void);
::Window glfwGetX11Window(GLFWwindow* window);
::XID glfwGetGLXWindow(GLFWwindow* window);
}

namespace tov::viewport {
namespace {

const char* type_atom(WindowRole role) {
  switch (role) {
  case WindowRole::dialog:
    return "_NET_WM_WINDOW_TYPE_DIALOG";
  case WindowRole::popup:
    return "_NET_WM_WINDOW_TYPE_POPUP_MENU";
  case WindowRole::main:
    break;
  }
  return "_NET_WM_WINDOW_TYPE_NORMAL";
}

// The window manager names the atom among those it supports.
bool supported(Display* display, const char* name) {
  const Atom wanted = XInternAtom(display, name, True);
  if (wanted == 0)
    return false;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_SUPPORTED", False),
                         0, 4096, False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
      type == XA_ATOM && format == 32) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count && !found; ++i)
      found = atoms[i] == wanted;
  }
  if (data)
    XFree(data);
  return found;
}

void send_to_manager(Display* display, ::Window xid, const char* message, const long (&data)[5]) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xid;
  event.xclient.message_type = XInternAtom(display, message, False);
  event.xclient.format = 32;
  for (int i = 0; i < 5; ++i)
    event.xclient.data.l[i] = data[i];
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &event);
  XFlush(display);
}

} // namespace

HeldKeys keys_held_now() {
  HeldKeys held;
  Display* display = glfwGetX11Display();
  if (!display)
    return held;
  char keys[32] = {};
  XQueryKeymap(display, keys);
  for (std::size_t code = 0; code < held.size(); ++code)
    if ((static_cast<unsigned char>(keys[code / 8]) >> (code % 8)) & 1U)
      held.set(code);
  return held;
}

bool window_viewable(GLFWwindow* window) {
  Display* display = glfwGetX11Display();
  ::Window xid = window ? glfwGetX11Window(window) : 0;
  return display && xid && x11::viewable_box(display, xid);
}

void map_window(GLFWwindow* window) {
  Display* display = glfwGetX11Display();
  ::Window xid = window ? glfwGetX11Window(window) : 0;
  if (!display || !xid)
    return;
  XMapWindow(display, xid);
  XFlush(display);
}

FrameExtents frame_extents(GLFWwindow* window) {
  Display* display = glfwGetX11Display();
  ::Window xid = window ? glfwGetX11Window(window) : 0;
  FrameExtents extents;
  if (!display || !xid)
    return extents;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom name = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  const bool found = XGetWindowProperty(display, xid, name, 0, 4, False, XA_CARDINAL, &type, &format, &count,
                                        &after, &data) == Success &&
                     type == XA_CARDINAL && format == 32 && count == 4 && data;
  if (found) {
    // Xlib hands 32-bit items as longs.
    const auto* values = reinterpret_cast<const long*>(data);
    extents = {int(values[0]), int(values[2]), int(values[1]), int(values[3])};
  }
  if (data)
    XFree(data);
  if (!found)
    glfwGetWindowFrameSize(window, &extents.left, &extents.top, &extents.right, &extents.bottom);
  return extents;
}

void withdraw_window(GLFWwindow* window) {
  Display* display = glfwGetX11Display();
  ::Window xid = window ? glfwGetX11Window(window) : 0;
  if (!display || !xid)
    return;
  // The unmap itself, then the synthetic UnmapNotify to the root window
  // that marks the window withdrawn.
  XWithdrawWindow(display, xid, DefaultScreen(display));
  XFlush(display);
}

Lifted bring_to_front_quietly(GLFWwindow* window, std::span<GLFWwindow* const> ours) {
  Display* display = glfwGetX11Display();
  ::Window xid = window ? glfwGetX11Window(window) : 0;
  if (!display || !xid || !window_viewable(window))
    return Lifted::not_yet;
  if (glfwGetWindowAttrib(window, GLFW_FOCUSED) || glfwGetWindowAttrib(window, GLFW_ICONIFIED) ||
      glfwGetWindowAttrib(window, GLFW_FLOATING))
    return Lifted::nothing;
  // The window manager's frame may be remade (or gone) meanwhile: asked again later.
  const auto top = x11::top_level(display, xid);
  const auto box = top ? x11::viewable_box(display, *top) : std::nullopt;
  if (!box)
    return Lifted::not_yet;
  std::vector<x11::XWindow> own;
  for (GLFWwindow* w : ours)
    if (w)
      if (const auto frame = x11::top_level(display, glfwGetX11Window(w)))
        own.push_back(*frame);
  const auto order = x11::stacking_order(display);
  if (!order)
    return Lifted::nothing;
  bool covered = false, above = false;
  for (const x11::XWindow child : *order) {
    if (child == *top) {
      above = true;
      continue;
    }
    if (!above || std::ranges::find(own, child) != own.end())
      continue;
    const auto other = x11::covering_box(display, child);
    if (other && box->overlaps(*other)) {
      covered = true;
      break;
    }
  }
  if (!covered)
    return Lifted::nothing;
  // Restacking asks for no focus: the window stays where the keyboard is not.
  return x11::raise(display, *top) ? Lifted::lifted : Lifted::not_yet;
}

void set_role(GLFWwindow* window, WindowRole role, GLFWwindow* owner) {
  Display* display = glfwGetX11Display();
  ::Window xid = glfwGetX11Window(window);
  if (!display || !xid)
    return;
  Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  Atom value = XInternAtom(display, type_atom(role), False);
  XChangeProperty(display, xid, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&value),
                  1);
  if (owner)
    XSetTransientForHint(display, xid, glfwGetX11Window(owner));
  if (role == WindowRole::popup) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    XChangeWindowAttributes(display, xid, CWOverrideRedirect, &attributes);
  }
  XFlush(display);
}

void set_quiet(GLFWwindow* window, QuietWindow quiet) {
  Display* display = glfwGetX11Display();
  ::Window xid = glfwGetX11Window(window);
  if (!display || !xid)
    return;
  if (!quiet.active) {
    long never = 0;
    XChangeProperty(display, xid, XInternAtom(display, "_NET_WM_USER_TIME", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&never), 1);
  }
  if (!quiet.taskbar) {
    // Added to the states the window is made with (maximized, say).
    Atom states[] = {XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False),
                     XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False)};
    XChangeProperty(display, xid, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeAppend,
                    reinterpret_cast<unsigned char*>(states), 2);
  }
  XFlush(display);
}

bool mark_popup(GLFWwindow* window) {
  Display* display = glfwGetX11Display();
  ::Window xid = glfwGetX11Window(window);
  if (!display || !xid)
    return false;
  Atom marker = XInternAtom(display, "_TOV_POPUP", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool found = XGetWindowProperty(display, xid, marker, 0, 1, False, XA_CARDINAL, &type, &format,
                                        &count, &after, &data) == Success &&
                     type == XA_CARDINAL && count == 1;
  if (data)
    XFree(data);
  if (found)
    return false;
  long one = 1;
  XChangeProperty(display, xid, marker, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&one), 1);
  XFlush(display);
  return true;
}

void set_dark_title_bar(GLFWwindow* window, bool dark) {
  Display* display = glfwGetX11Display();
  ::Window xid = glfwGetX11Window(window);
  if (!display || !xid)
    return;
  const std::string_view variant = dark ? "dark" : "light";
  XChangeProperty(display, xid, XInternAtom(display, "_GTK_THEME_VARIANT", False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(variant.data()), int(variant.size()));
  XFlush(display);
}

void begin_move_resize(GLFWwindow* window, MoveResize what, int root_x, int root_y) {
  Display* display = glfwGetX11Display();
  ::Window xid = glfwGetX11Window(window);
  if (!display || !xid)
    return;
  // The window manager grabs the pointer itself; ours must be let go first.
  XUngrabPointer(display, CurrentTime);
  // The last 1: from a normal application.
  send_to_manager(display, xid, "_NET_WM_MOVERESIZE", {root_x, root_y, static_cast<long>(what), Button1, 1});
}

bool show_window_menu(GLFWwindow* window, int root_x, int root_y) {
  Display* display = glfwGetX11Display();
  ::Window xid = glfwGetX11Window(window);
  if (!display || !xid || !supported(display, "_GTK_SHOW_WINDOW_MENU"))
    return false;
  XUngrabPointer(display, CurrentTime);
  send_to_manager(display, xid, "_GTK_SHOW_WINDOW_MENU", {0, root_x, root_y, 0, 0});
  return true;
}

std::uint64_t x11_window_id(GLFWwindow* window) {
  return window ? glfwGetX11Window(window) : 0;
}

void release_pointer() {
  Display* display = glfwGetX11Display();
  if (!display)
    return;
  XUngrabPointer(display, CurrentTime);
  // Before the other connection's grab reaches the server.
  XSync(display, False);
}

void own_native(GLFWwindow* window) {
  platform::own_window(glfwGetX11Window(window), {glfwGetGLXWindow(window)});
  platform::watch_own_windows(glfwGetX11Display());
}

void disown_native(GLFWwindow* window) {
  platform::disown_window(glfwGetX11Window(window));
}

void watch_native_windows() {
  platform::watch_own_windows(glfwGetX11Display());
}

bool native_lost(GLFWwindow* window) {
  return platform::window_lost(glfwGetX11Window(window));
}

bool native_stands(GLFWwindow* window) {
  return platform::window_stands(glfwGetX11Display(), glfwGetX11Window(window));
}

} // namespace tov::viewport
