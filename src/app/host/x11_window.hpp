#pragma once
// The X11 side of native windows that GLFW does not offer: the window's type
// for the window manager, its owner, popups the window manager leaves alone,
// and handing a move or resize of a window without a system frame to the
// window manager (_NET_WM_MOVERESIZE), as the custom title bar needs.
//
// Threads: the UI thread (GLFW's windows are its).

#include <bitset>
#include <cstdint>
#include <span>

struct GLFWwindow;

namespace tov::viewport {

enum class WindowRole { main, dialog, popup };

// Before the window is first shown: its _NET_WM_WINDOW_TYPE (normal, dialog
// or popup menu), WM_TRANSIENT_FOR its owner when it has one, and for a popup
// override-redirect, so that no window manager frames or moves it.
void set_role(GLFWwindow* window, WindowRole role, GLFWwindow* owner);

// Before a window is first shown: without `active`, the window manager is
// asked not to focus it when it maps (_NET_WM_USER_TIME 0); without
// `taskbar`, it is kept out of the taskbar and the pager
// (_NET_WM_STATE_SKIP_TASKBAR, _NET_WM_STATE_SKIP_PAGER).
struct QuietWindow {
  bool active = true;
  bool taskbar = true;
};
void set_quiet(GLFWwindow* window, QuietWindow quiet);

// Marks a popup's window as set up (the property _TOV_POPUP); true only
// when it was not marked before.
bool mark_popup(GLFWwindow* window);

// Asks the window manager for a dark or a light frame and title bar
// (_GTK_THEME_VARIANT), as the palette in use is.
void set_dark_title_bar(GLFWwindow* window, bool dark);

// The keys the X server holds down now, by key code (GLFW's scan code on
// X11); none without a display.
using HeldKeys = std::bitset<256>;
HeldKeys keys_held_now();

// The window is mapped and all its ancestors are (X11's IsViewable).
bool window_viewable(GLFWwindow* window);

// Shows the window, or brings a minimized one back (ICCCM: by mapping it),
// without waiting for the window manager to have done so. GLFW's own show
// and restore wait for the window to become visible, and while any other
// event is queued that wait spins until it does, holding the frame for as
// long as the window manager takes (seconds under load).
void map_window(GLFWwindow* window);

// The window manager's frame around the window, in screen units.
struct FrameExtents {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};
// As the window manager last set it on the window (_NET_FRAME_EXTENTS),
// read without asking it anything: a window it holds minimized keeps it.
// Only a window it never framed is asked about (GLFW's request, which such
// a window manager answers); asking about one it holds minimized waits for
// an answer that never comes.
FrameExtents frame_extents(GLFWwindow* window);

// Hides the window and tells the window manager it is withdrawn: a window
// it holds minimized is already unmapped, so unmapping it again says
// nothing, and the window would stay in its list of clients (a taskbar
// button) until shown again.
void withdraw_window(GLFWwindow* window);

// What lifting a window above other programs' windows did.
enum class Lifted : std::uint8_t {
  // Nothing to do: it has the focus, is minimised, stays on top, or no
  // other program's window covers it.
  nothing = 0,
  // It lay under another program's window and was raised above it,
  // without taking the focus.
  lifted = 1,
  // It is not viewable yet (or has no X window): try again later.
  not_yet = 2,
};
// Raises the window above the windows of other programs that cover it,
// without activating it. `ours` are the X windows of this program (its
// other windows may lie above it).
Lifted bring_to_front_quietly(GLFWwindow* window, std::span<GLFWwindow* const> ours);

// Which edge or corner a drag holds; `move` drags the whole window.
enum class MoveResize {
  top_left = 0,
  top = 1,
  top_right = 2,
  right = 3,
  bottom_right = 4,
  bottom = 5,
  bottom_left = 6,
  left = 7,
  move = 8,
};

// Asks the window manager to take over the drag the pointer's left button
// started at (root_x, root_y). Without a window manager nothing happens.
void begin_move_resize(GLFWwindow* window, MoveResize what, int root_x, int root_y);

// Asks the window manager for the window's menu at (root_x, root_y)
// (_GTK_SHOW_WINDOW_MENU); false when the window manager offers none.
bool show_window_menu(GLFWwindow* window, int root_x, int root_y);

// The X window of a GLFW window (0 without one).
std::uint64_t x11_window_id(GLFWwindow* window);

// Lets go of the pointer grab a button press in one of our windows made, so
// that another display connection (a drag source) can take the pointer.
void release_pointer();

// The program's windows as another program may destroy them
// (platform/x_own_windows): `own_native` counts a new window (and its GL
// surface) as ours, `disown_native` is called as the program closes it.
void own_native(GLFWwindow* window);
void disown_native(GLFWwindow* window);
// Puts the guard for our windows back in place (the windowing library
// resets the display's error handler after its own requests), and tells
// whether `window` was lost since it was made.
void watch_native_windows();
bool native_lost(GLFWwindow* window);
// The window still stands on the display (a round trip; a gone one is lost).
bool native_stands(GLFWwindow* window);

} // namespace tov::viewport
