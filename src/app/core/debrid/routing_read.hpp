#pragma once
// What the windows route an address by, read without changing the
// application: the accounts table as the last apply left it (none before the
// first), the accounts' labels and whether debrid use is on.
//
// Threads: the application object's owner.

#include <memory>

#include "base/url.hpp"
#include "debrid/accounts.hpp"

namespace tov::app {

struct App;

debrid::RoutingView read_routing(const App& app);

// The unlocker a new download's settings get: none when it goes directly.
std::shared_ptr<download::AccountUnlocker> read_unlocker(const App& app, const url::Url& address,
                                                         bool direct);

} // namespace tov::app
