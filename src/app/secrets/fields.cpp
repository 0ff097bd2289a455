#include "app/secrets/fields.hpp"

#include <set>
#include <tuple>

#include <nlohmann/json.hpp>

#include "app/secrets/sign_in_store.hpp"
#include "app/settings/entries_keeping.hpp"
#include "app/settings/entry_identity.hpp"
#include "app/settings/secret_codec.hpp"

namespace tov::secrets {

json::Result<std::string> StoredTextCodec::read(json::Reader& reader) {
  std::string_view text = TRY(reader.read_string());
  return std::string(text);
}

void StoredTextCodec::write(json::Writer& writer, const std::string& secret) {
  writer.string(settings::secret_to_file(secret));
}

nlohmann::ordered_json secret_to_value(std::string_view secret) {
  return settings::secret_to_file(secret);
}

} // namespace tov::secrets

namespace tov::settings {

json::Result<std::string> ProxyPassCodec::read(json::Reader& reader) {
  std::string_view stored = TRY(reader.read_string());
  return secret_from_file(stored, secrets::k_proxy_name);
}

void ProxyPassCodec::write(json::Writer& writer, const std::string& secret) {
  writer.string(secret_to_file(secret));
}

namespace {

using Triple = std::tuple<std::string, std::string, std::string>;

// The entries of a list setting as `Entry` reads them. Without `lost`, any
// entry that does not read fails the list; with it, such an entry is left
// out and named there.
template <class Entry, class Read>
json::Result<std::vector<Entry>> read_entries(json::Reader& reader, std::string_view key,
                                              std::vector<LostEntry>* lost, Read read) {
  if (lost != nullptr)
    return keep_entries<Entry>(reader, key, *lost, read);
  TRY(reader.begin_array("a sequence"));
  std::vector<Entry> entries;
  while (TRY(reader.next_element()))
    entries.push_back(TRY(read(reader)));
  return entries;
}

json::Result<SiteLogin> read_login(json::Reader& reader) {
  Triple triple = TRY(json::Codec<Triple>::read(reader));
  auto& [site, user, stored] = triple;
  return SiteLogin{std::move(site), std::move(user), std::move(stored)};
}

json::Result<std::vector<SiteLogin>> read_logins(json::Reader& reader, std::vector<LostEntry>* lost) {
  std::vector<SiteLogin> logins = TRY(read_entries<SiteLogin>(reader, "site_logins", lost, read_login));
  // Names follow the save order, so a form kept here is found again there.
  std::set<std::string> used;
  for (auto& login : logins)
    login.password = secret_from_file(
        login.password, secrets::unique_name(used, secrets::login_name(login.site, login.user)));
  return logins;
}

json::Result<std::vector<DebridAccount>> read_accounts(json::Reader& reader, std::vector<LostEntry>* lost) {
  std::vector<DebridAccount> accounts = TRY(read_entries<DebridAccount>(
      reader, "debrid_accounts", lost, [](json::Reader& r) { return json::Codec<DebridAccount>::read(r); }));
  std::set<std::string> used;
  for (auto& account : accounts)
    account.secret =
        secret_from_file(account.secret, secrets::unique_name(used, secrets::debrid_name(account.id)));
  return accounts;
}

} // namespace

json::Result<std::vector<SiteLogin>> SiteLoginsCodec::read(json::Reader& reader) {
  return read_logins(reader, nullptr);
}

json::Result<std::vector<SiteLogin>> read_site_logins_keeping(json::Reader& reader,
                                                              std::vector<LostEntry>& lost) {
  return read_logins(reader, &lost);
}

json::Result<std::vector<DebridAccount>> read_debrid_accounts_keeping(json::Reader& reader,
                                                                      std::vector<LostEntry>& lost) {
  return read_accounts(reader, &lost);
}

void SiteLoginsCodec::write(json::Writer& writer, const std::vector<SiteLogin>& logins) {
  writer.begin_array();
  for (const auto& login : logins) {
    writer.begin_array();
    writer.string(login.site);
    writer.string(login.user);
    writer.string(secret_to_file(login.password));
    writer.end_array();
  }
  writer.end_array();
}

json::Result<std::vector<DebridAccount>> DebridAccountsCodec::read(json::Reader& reader) {
  return read_accounts(reader, nullptr);
}

void DebridAccountsCodec::write(json::Writer& writer, const std::vector<DebridAccount>& accounts) {
  json::Codec<std::vector<DebridAccount>>::write(writer, accounts);
}

} // namespace tov::settings
