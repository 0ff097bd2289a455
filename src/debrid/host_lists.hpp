#pragma once
// The file hosts each service takes: Real-Debrid "hosts/domains", AllDebrid
// "v4/hosts/domains", Premiumize "services/list" (its direct-download hosts
// with their other names).

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <expected>
#include <string>
#include <vector>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "debrid/accounts.hpp"
#include "debrid/answers.hpp"

namespace tov::debrid {

Task<std::expected<std::vector<std::string>, DebridError>> fetch_host_list(const LiveAccount& account,
                                                                           CancelToken cancel);

// Premiumize's list: each direct-download host that has a full stop, then its
// aliases.
std::vector<std::string> compose_hosts(const std::vector<std::string>& directdl, const AliasTable& aliases);

} // namespace tov::debrid
