#pragma once
// The account window's sign-ins started from the running program: the
// options page's starter (options/debrid_accounts.hpp) over the
// application's debrid services (core/debrid/debrid_accounts.hpp).
//
// Threads: made on the UI thread; each sign-in runs on a thread of its own.

#include "app/core/debrid/debrid_accounts.hpp"
#include "app/options/debrid_accounts.hpp"

namespace tov::app {

// The account window's workers: each sign-in on a thread of its own (the
// browser sign-in opening the service's page with debrid's page opener).
// Holds `app` by reference: made and used while it lives.
options::SignInStarter sign_in_starter(App& app);

} // namespace tov::app
