#pragma once
// The phone pairing window's state, kept in the options window's sub-window
// slot while the window is open (the remote control server's handle is the
// options window's). Filled in by the pairing window.
//
// Threads: the UI thread.

namespace tov::options {

struct PairWindowState {};

} // namespace tov::options
