#pragma once
// Hanging up dial-up connections: the modem, mobile broadband and DSL links
// NetworkManager holds (active connections of the types "gsm", "cdma",
// "pppoe" and "adsl") are taken down on the system bus; other links (wired,
// wireless, VPN) stay.
//
// Threads: any; each call blocks on D-Bus (at most the calls' time-outs), so
// it belongs on a thread of its own.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tov::platform {

// Whether an active connection of NetworkManager's type `type` is a
// dial-up link.
bool is_dial_up(std::string_view type);

// Takes every dial-up link down; gives how many were, or why none could be
// looked at (no bus, no NetworkManager). A link NetworkManager refuses to
// take down is left as it is. `bus_address` picks another bus than the
// system one (tests).
std::expected<std::size_t, std::string> hang_up_dial_up(const std::optional<std::string>& bus_address);

} // namespace tov::platform
