#pragma once
// The debrid-account route the program's start-up hands to the command-line
// run: asked once per download with the address and the job's settings.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "base/runtime.hpp"
#include "base/url.hpp"
#include "engine/download/engine_settings.hpp"
#include "engine/download/unlock.hpp"

namespace tov::cli {

// Null: no signed-in account takes the address (it is downloaded directly);
// otherwise the account's unlocker. The error is a text to warn with.
using LookupAnswer = std::expected<std::shared_ptr<download::AccountUnlocker>, std::string>;

using AccountLookup = std::function<Task<LookupAnswer>(url::Url address, download::EngineSettings settings)>;

// The route while no debrid account can be signed in from the command line:
// every address is downloaded directly.
AccountLookup direct_lookup();

} // namespace tov::cli
