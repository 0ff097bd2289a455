#pragma once
// The command-line mode's debrid step: before it downloads an address itself,
// the address goes through the user's debrid accounts as it would in the
// window program. The accounts and the debrid switch come from the settings
// stored in the download list file (or its backups); nothing read or built
// outlives the call, and no file is written.
//
// Threads: awaited from a task of the command-line client's runtime.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "base/runtime.hpp"
#include "base/url.hpp"
#include "debrid/accounts.hpp"
#include "engine/download/engine_context.hpp"
#include "engine/download/engine_settings.hpp"

namespace tov::store {

// An unlocker for the address; none: the address is downloaded directly; an
// error: a warning to print before downloading directly.
using CliUnlock =
    std::variant<std::monostate, std::shared_ptr<download::AccountUnlocker>, download::AccountLookupError>;

// For the list file in the data folder; none without a data folder.
Task<CliUnlock> unlocker_for_cli(url::Url address, download::EngineSettings settings);

// The same for a given list file (none: no data folder), asking the services
// through `calls`.
Task<CliUnlock>
unlocker_for_list(std::optional<std::filesystem::path> list_path, url::Url address,
                  download::EngineSettings settings,
                  std::shared_ptr<const debrid::ServiceCalls> calls = debrid::built_in_calls());

// The command-line mode's route through the accounts of the list file.
download::AccountLookup cli_lookup();

} // namespace tov::store
