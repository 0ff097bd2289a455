#pragma once
// NOTE: a stand-in for the settings record, which does not exist yet: only
// the fields that carry sign-in secrets, and the two that name the proxy in
// its keychain label. When `Settings` arrives it replaces `SecretSettings`
// everywhere (the sign-in store copies and rewrites exactly these fields),
// `DebridService`, `SiteLogin` and `DebridAccount` move to it, and this file
// goes away.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tov::secrets {

enum class DebridService : std::uint8_t { real_debrid, all_debrid, premiumize };

// "Real-Debrid", "AllDebrid", "Premiumize".
std::string_view debrid_display_name(DebridService service);

struct SiteLogin {
  std::string site; // site or path
  std::string user;
  std::string password; // secret
  friend bool operator==(const SiteLogin&, const SiteLogin&) = default;
};

struct DebridAccount {
  std::uint64_t id = 0;
  DebridService service = DebridService::real_debrid;
  bool enabled = true;
  std::string user;
  std::string state;
  std::string secret; // secret: the account's sign-in record (credential.hpp)
  friend bool operator==(const DebridAccount&, const DebridAccount&) = default;
};

struct SecretSettings {
  std::string proxy_host;
  std::string proxy_port;
  std::string proxy_pass; // secret
  std::vector<SiteLogin> site_logins;
  std::vector<DebridAccount> debrid_accounts;
  friend bool operator==(const SecretSettings&, const SecretSettings&) = default;
};

} // namespace tov::secrets
