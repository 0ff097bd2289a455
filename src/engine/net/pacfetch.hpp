#pragma once
// Fetching the user's proxy auto-config script (from an http(s) address or
// a file) into the script store, from which the settings make their proxy
// choice; the application starts one at start and when the options window is
// confirmed with a script chosen. Until a fetch of the configured address succeeds, requests follow
// the system's proxy settings.
//
// Any thread may start a fetch; fetches run as tasks of the given runtime,
// several at once if need be (for one address the last to finish wins).

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <memory>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/runtime.hpp"
#include "engine/dns/resolver.hpp"
#include "engine/http/curlmulti.hpp"
#include "engine/net/net.hpp"
#include "engine/pac/pac_store.hpp"

namespace tov::pacfetch {

// All of it the program's engine context's, but the binding.
struct FetchContext {
  std::shared_ptr<http::CurlMulti> multi;  // the runtime's
  net::AdapterBinding binding;             // the binding as it is now
  std::shared_ptr<pac::ScriptStore> store; // the auto-config runner's
  dns::EngineResolverOptions resolver_options;
};

// Fetches the script at `address` (trimmed) and stores it. The error says
// why nothing was stored; the program itself never shows or logs it.
Task<Result<void>> fetch_script(std::string address, FetchContext context);

// Starts fetch_script as a detached task and returns at once; a blank
// address does nothing.
void start_fetch(std::string_view address, Runtime& runtime, FetchContext context);

} // namespace tov::pacfetch
