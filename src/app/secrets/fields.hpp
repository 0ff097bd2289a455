#pragma once
// How the secret fields of the settings are read and written with the JSON
// record layer. Reading turns each stored form into its secret through the
// sign-in store (under the name it has in the save order, so a form that does
// not read is kept for the next save); writing gives each secret through
// serialize_secret, that is unchanged with the pass-through switch on (the
// list writer's copy already holds stored forms) and sealed otherwise.
//
//   proxy_pass       a string: the stored form
//   site_logins      [[site, user, stored form], ...]; each element exactly
//                    three strings
//   debrid_accounts  [{"id", "service", "enabled", "user", "state",
//                    "secret": stored form}, ...]
//
// A DebridAccount read on its own keeps `secret` as the stored form
// (settings::StoredSecretCodec): only the list codec knows the account's place
// among the names.

#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/secrets/secret_settings.hpp"
#include "base/json_record.hpp"

namespace tov::secrets {

// A secret text as it stands in the file: read unchanged, written through
// serialize_secret.
struct StoredTextCodec {
  static json::Result<std::string> read(json::Reader& reader);
  static void write(json::Writer& writer, const std::string& secret);
};

// `proxy_pass`, `site_logins`, `debrid_accounts`: declared with the settings'
// fields (settings/fields.hpp), whose key table names them; defined here.
using settings::DebridAccountsCodec;
using settings::ProxyPassCodec;
using settings::SiteLoginsCodec;

// A secret as a JSON string value, by the rule of serialize_secret.
nlohmann::ordered_json secret_to_value(std::string_view secret);

} // namespace tov::secrets
