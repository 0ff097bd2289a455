/*
 * Takes the bus address from the environment as it stands, or else builds one from an existing
 * socket path in the runtime folder, treating empty variables as unset.
 */
#include "platform/session_bus.hpp"

#include <cstdlib>

#include <unistd.h>

namespace tov::platform {

std::optional<std::string> session_bus_address() {
  if (const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS"); named && *named)
    return std::string(named);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime)
    return std::nullopt;
  const std::string socket = std::string(runtime) + "/bus";
  if (::access(socket.c_str(), F_OK) != 0)
    return std::nullopt;
  return "unix:path=" + socket;
}

} // namespace tov::platform
