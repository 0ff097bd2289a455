#pragma once
// The client the application's debrid work asks the services through: the
// services' base addresses over the network settings of the program's own
// requests. The account table and every sign-in of the account window make
// theirs with it.
//
// Threads: any. A client belongs to the HTTP multi of the runtime whose
// engine context it is made for; make it on a task of that runtime.

#include <expected>
#include <memory>
#include <string>

#include "debrid/accounts.hpp"
#include "engine/download/engine_context.hpp"
#include "engine/download/engine_settings.hpp"

namespace tov::debrid {

// Where the services are and how they are reached.
struct AppServices {
  ApiBases bases;
  download::EngineSettings net;
};

// The services' own addresses over the network settings of the program's
// own requests, as they are now.
AppServices app_services();

// The shared client over `services` for requests on `context`, or the
// client error's text unchanged.
std::expected<std::shared_ptr<const DebridClient>, std::string> app_client(download::EngineContextRef context,
                                                                           const AppServices& services);
// The same over app_services().
std::expected<std::shared_ptr<const DebridClient>, std::string>
app_client(download::EngineContextRef context);

} // namespace tov::debrid
