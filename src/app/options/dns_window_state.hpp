#pragma once
// The DNS settings window's state, kept in the options window's sub-window
// slot while the window is open. Filled in by the DNS settings window.
//
// Threads: the UI thread.

namespace tov::options {

struct DnsWindowState {};

} // namespace tov::options
