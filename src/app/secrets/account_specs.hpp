#pragma once
// The stored debrid accounts as the debrid layer takes them: the service of
// a stored account, and the enabled accounts whose sign-in reads, in the
// user's order. One reading for the window program and the command line.

#include <vector>

#include "app/settings/settings.hpp"
#include "debrid/accounts.hpp"

namespace tov::secrets {

debrid::Service debrid_service(settings::DebridService service);

// The enabled stored accounts whose sign-in reads, in the user's order.
std::vector<debrid::AccountSpec> enabled_account_specs(const settings::Settings& settings);

} // namespace tov::secrets
