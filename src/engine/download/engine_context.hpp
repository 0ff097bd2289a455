#pragma once
// The engine context of one program: the services every job, probe and
// client of that program shares, made once when the program starts and
// passed in, so that nothing is found through a static registry or a hook
// set once for the whole process. It holds the runtime, the one HTTP multi
// of that runtime, the clock, the learned host limits, the proxy
// auto-config runner (with the program's address lookups, runner program,
// answer cache and fetched scripts), the resolver's options (DNS over HTTPS
// through the multi), the registry of targets claimed by running downloads
// and the debrid account lookup. The one exception: the resolver's table of
// race winners belongs to the process, shared by every program in it.
//
// Threads: made on any thread while the runtime runs; afterwards only its
// shared tables change (each under its own lock), and any thread may read it.
// The runtime must outlive it; drop it before the runtime is destroyed.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/runtime.hpp"
#include "base/url.hpp"
#include "engine/core/clock.hpp"
#include "engine/core/engine_error.hpp"
#include "engine/core/hosts.hpp"
#include "engine/dns/resolver.hpp"
#include "engine/download/engine_settings.hpp"
#include "engine/download/unlock.hpp"
#include "engine/http/curlmulti.hpp"
#include "engine/net/proxy.hpp"
#include "engine/pac/auto_config.hpp"

namespace tov::naming {
class ReservedPaths;
} // namespace tov::naming

namespace tov::download {

// Why the debrid-account route cannot say which account takes an address:
// the services' HTTP client could not be made, or a service did not give its
// list of file hosts and no account took the address.
struct AccountLookupError {
  enum class Kind { client, host_list };
  Kind kind = Kind::client;
  // client: the client's failure; host_list: why the service gave no list.
  std::string detail;
  // host_list: the service's display name ("Real-Debrid").
  std::string service;

  // The text the command line warns with: the client's failure, or
  // "Real-Debrid didn't say which file hosts it takes (it isn't responding)".
  std::string message() const;
};

// Null: no signed-in account takes the address (it is downloaded directly);
// otherwise the account's unlocker.
using LookupAnswer = std::expected<std::shared_ptr<AccountUnlocker>, AccountLookupError>;

// The debrid-account route, asked once per download with the address and the
// job's settings.
using AccountLookup = std::function<Task<LookupAnswer>(url::Url address, EngineSettings settings)>;

// Every address is downloaded directly.
AccountLookup direct_lookup();

// What a program chooses when it makes its context; the defaults are the
// real services.
struct EngineParts {
  // Must outlive the context.
  const clock::Clock* clock = &clock::steady();
  // Whether jobs learn and apply per-host connection limits (a table on the
  // context's clock); jobs whose settings bring a table of their own keep it.
  bool learn_host_limits = false;
  // How auto-config scripts find this computer's address.
  pac::AddressLookups addresses;
  // The program that runs auto-config scripts; empty: tolvane-pac beside the
  // running program.
  std::filesystem::path pac_runner;
  // None: direct_lookup.
  AccountLookup account_lookup;
};

class EngineContext {
public:
  // Makes the runtime's multi (libcurl itself is set up by the first HTTP
  // client or request, so that a program that fetches only over FTP never
  // pays for it); fails when the runtime has stopped.
  static std::expected<std::shared_ptr<const EngineContext>, EngineError> create(Runtime& runtime,
                                                                                 EngineParts parts = {});

  EngineContext(const EngineContext&) = delete;
  EngineContext& operator=(const EngineContext&) = delete;
  ~EngineContext();

  Runtime& runtime() const { return runtime_; }
  const std::shared_ptr<http::CurlMulti>& multi() const { return multi_; }
  const clock::Clock& clock() const { return clock_; }
  // None unless the program asked to learn host limits.
  const std::shared_ptr<hosts::HostLimitTable>& host_limits() const { return host_limits_; }
  const pac::AutoConfigRunner& auto_config() const { return auto_config_; }
  const dns::EngineResolverOptions& resolver_options() const { return resolver_options_; }
  const AccountLookup& account_lookup() const { return account_lookup_; }
  // The targets this program's running downloads have claimed.
  naming::ReservedPaths& reserved_paths() const { return *reserved_paths_; }

  // What the proxy rules consult: the auto-config runner for scripts.
  proxy::Context proxy_context() const;

private:
  EngineContext(Runtime& runtime, std::shared_ptr<http::CurlMulti> multi, EngineParts parts);

  Runtime& runtime_;
  std::shared_ptr<http::CurlMulti> multi_;
  const clock::Clock& clock_;
  std::shared_ptr<hosts::HostLimitTable> host_limits_;
  pac::AutoConfigRunner auto_config_;
  dns::EngineResolverOptions resolver_options_;
  AccountLookup account_lookup_;
  std::unique_ptr<naming::ReservedPaths> reserved_paths_;
};

using EngineContextRef = std::shared_ptr<const EngineContext>;

// `settings` for a job of `context`: the context in them, and its host table
// unless they bring their own.
EngineSettings with_context(EngineSettings settings, const EngineContextRef& context);

} // namespace tov::download
