#pragma once
// The kernel's announcements of network adapters (rtnetlink: links and
// IPv4/IPv6 addresses coming and going) as a socket, for watches that wait
// on it beside other things. The messages only say that something changed:
// a watch lists the adapters itself.

#include "platform/unique_fd.hpp"

namespace tov::platform {

// Readable when an announcement came; an empty one when it cannot be opened.
UniqueFd open_adapter_announcements();

} // namespace tov::platform
