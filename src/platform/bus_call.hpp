#pragma once
// One call of a desktop service on the session bus, waited for: the portal
// and file-manager requests of this folder. Include after <gio/gio.h>.
//
// The session bus's connection is kept per bus address for the process and
// never exits it when the bus goes away (GIO's shared connection would):
// a portal closes the requests of a caller whose connection ended, so the
// chooser it opened must not lose its caller, and a test's bus comes and
// goes with the test. Another bus than the session one (`bus_address`,
// tests) gets a connection of its own for the call.
//
// Threads: any; blocks for at most the call's time-out (five seconds).

#include <expected>
#include <optional>
#include <string>

namespace tov::platform {

struct BusCall {
  const char* service;
  const char* object;
  const char* interface;
  const char* method;
  GVariant* parameters; // taken, floating or not
  const GVariantType* reply_type = nullptr;
  GUnixFDList* fds = nullptr; // descriptors the parameters refer to; not taken
};

// The answer's error is the bus's or the service's own text (no bus, no
// service, a refusal).
std::expected<void, std::string> call_bus(const BusCall& call, const std::optional<std::string>& bus_address);

} // namespace tov::platform
