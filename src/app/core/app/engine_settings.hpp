#pragma once
// The one builder of the engine settings and extra request headers for an
// address the application downloads: the user's proxy, DNS, user agent,
// logins and connection counts, together with what the browser handed over
// with the request (referrer, cookies, user agent, form data).
//
// Threads: the owner's thread (it reads the application's settings).

#include <optional>
#include <string>

#include "app/settings/settings.hpp"
#include "engine/download/engine_context.hpp"
#include "engine/download/engine_settings.hpp"
#include "engine/download/job.hpp"
#include "engine/net/net.hpp"
#include "engine/pac/pac_store.hpp"

namespace tov::ipc {
struct Envelope;
}

namespace tov::app {

struct Login {
  std::string user;
  std::string password;
};

struct EngineRequest {
  download::EngineSettings settings;
  download::HeaderMap headers; // at most Authorization, Referer, Cookie, Content-Type
};

// Never fails: a part that cannot be built is left out. `adapter` is the
// application's current adapter binding (adapter_binding_now); `request` may
// be null; `scripts` are the engine's fetched auto-config scripts.
EngineRequest engine_settings_for_address(const settings::Settings& settings,
                                          const net::AdapterBinding& adapter, const url::Url& address,
                                          const std::optional<Login>& login, const ipc::Envelope* request,
                                          bool direct, const pac::ScriptStore& scripts);

struct App;

// What the application hands the engine for a download, probe, link check or
// side request of `address`: the rules above over its settings and fetched
// scripts with its current adapter binding, the link unlocker of the debrid
// account that serves the address (none when `direct`, when debrid is off or
// no account serves it), and the part-file hook that marks a new part file
// with where it came from.
EngineRequest engine_settings_for_address(const App& app, const url::Url& address,
                                          const std::optional<Login>& login, const ipc::Envelope* request,
                                          bool direct);

// The parts of the engine context that the application's run makes (window
// or headless): the real services, and one table of the connections each
// server was seen to allow, which every download of the run learns from and
// starts with.
download::EngineParts engine_parts();

// Connections for the address: the first matching exception, else
// `max_connections`; 0 gives 1, the cap is 32 (128 with many_connections).
std::uint32_t connections_for(const settings::Settings& settings, const url::Url& address);

// The "Referer" a request to `target` carries for the browser's referrer
// (strict-origin-when-cross-origin), none when it carries none.
std::optional<std::string> referrer_for(std::string_view referer, const url::Url& target);

} // namespace tov::app
