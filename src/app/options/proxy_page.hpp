#pragma once
// The options window's "Proxy / Socks" page (its body is in the page
// table): how downloads reach the network, "Get System", passive FTP and
// the network adapter every connection goes through.
//
// Threads: the UI thread, inside the options window's frame.

#include <chrono>

#include "app/options/state.hpp"

namespace tov::options {

// The adapter list the Proxy / Socks and Remote pages share, read again when
// it is missing or more than a second old.
void refresh_adapters(OptionsState& state, std::chrono::steady_clock::time_point now);

} // namespace tov::options
