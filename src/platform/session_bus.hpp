#pragma once
// Where the user's session bus is, for the services that talk to the desktop
// over it (the notification-area icon, the launcher entry).
//
// Threads: any.

#include <optional>
#include <string>

namespace tov::platform {

// The session bus the environment names, else the user's bus socket
// ($XDG_RUNTIME_DIR/bus); none without either. Never GIO's fallback, which
// would start a bus of its own on the display.
std::optional<std::string> session_bus_address();

} // namespace tov::platform
