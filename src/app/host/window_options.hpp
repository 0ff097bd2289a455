#pragma once
// The window-creation options every window of the program (the main window
// and each dialog) opens with: a plain copy of its description, except in
// off-screen test runs (TOV_OFFSCREEN), where no window takes the focus
// when it opens or shows a taskbar button, so that a test run never steals
// the desktop's focus nor crowds its taskbar.
//
// Threads: the UI thread.

#include "app/host/viewport.hpp"

namespace tov::main_window {

viewport::WindowSpec clone_window_options(const viewport::WindowSpec& spec);

} // namespace tov::main_window
