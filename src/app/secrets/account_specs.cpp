#include "app/secrets/account_specs.hpp"

#include <variant>

#include "app/secrets/credential.hpp"

namespace tov::secrets {

debrid::Service debrid_service(settings::DebridService service) {
  switch (service) {
  case settings::DebridService::real_debrid:
    return debrid::Service::real_debrid;
  case settings::DebridService::all_debrid:
    return debrid::Service::all_debrid;
  case settings::DebridService::premiumize:
    return debrid::Service::premiumize;
  }
  return debrid::Service::real_debrid;
}

std::vector<debrid::AccountSpec> enabled_account_specs(const settings::Settings& settings) {
  std::vector<debrid::AccountSpec> specs;
  for (const auto& account : settings.debrid_accounts) {
    if (!account.enabled)
      continue;
    auto sign_in = credential_from_value(account);
    if (!sign_in)
      continue;
    debrid::AccountSpec spec{sign_in->id, debrid_service(sign_in->service), debrid::ApiToken{}};
    if (const auto* token = std::get_if<Token>(&sign_in->credential))
      spec.sign_in = debrid::ApiToken{token->token};
    else if (const auto* device = std::get_if<Oauth>(&sign_in->credential))
      spec.sign_in = debrid::DeviceSignIn{device->client_id, device->client_secret, device->refresh_token};
    specs.push_back(std::move(spec));
  }
  return specs;
}

} // namespace tov::secrets
