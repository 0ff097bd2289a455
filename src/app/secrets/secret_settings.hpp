#pragma once
// The sign-in records of the settings as the secrets code names them, and the
// services' display names used in keychain labels.

#include <string_view>

#include "app/settings/settings.hpp"

namespace tov::secrets {

using settings::DebridAccount;
using settings::DebridService;
using settings::SiteLogin;

// "Real-Debrid", "AllDebrid", "Premiumize".
std::string_view debrid_display_name(DebridService service);

} // namespace tov::secrets
