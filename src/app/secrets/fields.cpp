#include "app/secrets/fields.hpp"

#include <set>
#include <tuple>

#include <nlohmann/json.hpp>

#include "app/secrets/sign_in_store.hpp"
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

json::Result<std::vector<SiteLogin>> SiteLoginsCodec::read(json::Reader& reader) {
  using Triple = std::tuple<std::string, std::string, std::string>;
  TRY(reader.begin_array("a sequence"));
  std::vector<SiteLogin> logins;
  while (TRY(reader.next_element())) {
    Triple triple = TRY(json::Codec<Triple>::read(reader));
    auto& [site, user, stored] = triple;
    logins.push_back({std::move(site), std::move(user), std::move(stored)});
  }
  // Names follow the save order, so a form kept here is found again there.
  std::set<std::string> used;
  for (auto& login : logins)
    login.password = secret_from_file(
        login.password, secrets::unique_name(used, secrets::login_name(login.site, login.user)));
  return logins;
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
  std::vector<DebridAccount> accounts = TRY(json::Codec<std::vector<DebridAccount>>::read(reader));
  std::set<std::string> used;
  for (auto& account : accounts)
    account.secret =
        secret_from_file(account.secret, secrets::unique_name(used, secrets::debrid_name(account.id)));
  return accounts;
}

void DebridAccountsCodec::write(json::Writer& writer, const std::vector<DebridAccount>& accounts) {
  json::Codec<std::vector<DebridAccount>>::write(writer, accounts);
}

} // namespace tov::settings
