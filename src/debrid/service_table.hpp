#pragma once
// Where the debrid services are: their API base addresses, in one table.
//
// A build configured with TOV_DEBRID_FAKES (tests only; never a release
// build) reads TOV_DEBRID_FAKE_BASE, an https address on 127.0.0.1 under
// which the four bases lie ("rest/1.0/", "oauth/v2/", "alldebrid/", "api/"),
// and trusts the DER certificate in the file TOV_DEBRID_FAKE_ROOT for the
// services' requests. Other builds have no way to move a service or add a
// root for it.

#include "debrid/accounts.hpp"
#include "engine/download/engine_settings.hpp"

namespace tov::debrid {

// The services' own addresses.
ApiBases public_bases();

// Adds the roots the service table trusts (none outside a fakes build).
void add_service_roots(download::EngineSettings& settings);

} // namespace tov::debrid
