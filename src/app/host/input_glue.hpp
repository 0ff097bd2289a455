#pragma once
// Input of one native window for that window's own toolkit context. The
// stock GLFW back end writes every event to whichever context is current and
// reads the pointer only while its one window has the keyboard focus; here
// each window's callbacks find their window through its user pointer, and
// the pointer is read whether or not the window is focused (no window of a
// test run, nor a popup, ever takes the focus).
//
// Threads: the UI thread.

#include <cstdint>

#include "app/host/viewport.hpp"

struct GLFWwindow;

namespace tov::viewport {

// Once, when the window is made.
void install_input(GLFWwindow* glfw, NativeWindow* window);

// Before the window's frame, with its context current: the pointer, its
// buttons (a press and release between two frames still counts as one
// click), the frame's size and time.
void feed_input(NativeWindow& window, double now);

// The window's and its frame buffer's sizes: kept from the size callbacks,
// so that a frame does not ask the display for them.
WindowInput::Sizes window_sizes(NativeWindow& window);
// After asking the window system for a new size or state: the next frame
// asks for the sizes again.
void forget_sizes(NativeWindow& window);
// After asking the window system for a new place: a place only asked of the
// display is asked again; one the display told stands until it tells anew.
void forget_position(NativeWindow& window);
// The window's place on the screen, in the window system's units: as the
// move callback last told it, else asked of the display.
std::pair<int, int> window_position(NativeWindow& window);

// Input events seen so far in all windows: a loop that sees it change draws
// the next frame at once, so a click's effect shows without waiting. A
// frame in which a pointer button went down or up counts as one too.
std::uint64_t input_events();

// Forgets every key the window's toolkit context holds down, and the
// modifiers: done when the window loses the focus, and when a window is
// given to a new dialog, so that a key whose release went to another
// window (or to none, its window gone) is not held here for ever.
void clear_keys(NativeWindow& window);

// When a window opens (or is given to a new dialog): a key already held down
// (a stuck one, or the Escape that closed the window before) is no press in
// it; its repeats are ignored until the key goes up.
void ignore_held_keys(NativeWindow& window);

} // namespace tov::viewport
