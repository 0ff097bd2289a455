#include "app/secrets/forms.hpp"

#include <atomic>
#include <cstdlib>

#include "app/secrets/log.hpp"
#include "base/base64.hpp"
#include "base/utf8.hpp"
#include "platform/user_cipher.hpp"

namespace tov::secrets {

std::string keychain_service_from(std::optional<std::string_view> env_value) {
  if (env_value && env_value->starts_with(k_test_service_prefix) &&
      env_value->find('/') == std::string_view::npos && utf8::is_valid(*env_value))
    return std::string(*env_value);
  return std::string(k_product_service);
}

std::string keychain_service() {
  const char* value = std::getenv("TOV_KEYCHAIN_SERVICE");
  if (value == nullptr)
    return keychain_service_from(std::nullopt);
  return keychain_service_from(std::string_view(value));
}

std::string reference_text(const KeychainKey& key) {
  return fmt::format("{}{}/{}", k_keychain_prefix, key.service, key.account);
}

std::optional<KeychainKey> parse_reference(std::string_view text) {
  if (!text.starts_with(k_keychain_prefix))
    return std::nullopt;
  std::string_view rest = text.substr(k_keychain_prefix.size());
  std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos || slash == 0)
    return std::nullopt;
  std::string_view account = rest.substr(slash + 1);
  if (account.find('/') == std::string_view::npos)
    return std::nullopt;
  return KeychainKey{std::string(rest.substr(0, slash)), std::string(account)};
}

std::string_view account_name(std::string_view account) {
  std::size_t slash = account.find('/');
  return slash == std::string_view::npos ? account : account.substr(slash + 1);
}

std::string_view account_namespace(std::string_view account) {
  std::size_t slash = account.find('/');
  return slash == std::string_view::npos ? std::string_view() : account.substr(0, slash);
}

std::optional<std::string_view> escaped_text(std::string_view text) {
  if (!text.starts_with(k_plain_prefix))
    return std::nullopt;
  std::string_view rest = text.substr(k_plain_prefix.size());
  if (rest.starts_with(k_keychain_prefix) || rest.starts_with(k_plain_prefix))
    return rest;
  return std::nullopt;
}

Result<std::string> seal_secret(std::string_view secret) {
  if (secret.empty())
    return std::string();
  std::string sealed = TRY(platform::seal_for_user(secret));
  return std::string(k_sealed_prefix) + base64::encode(sealed);
}

std::string protect_secret(std::string_view secret) {
  auto sealed = seal_secret(secret);
  if (sealed)
    return std::move(*sealed);
  // Every save would say it again; once is enough to tell what happened.
  static std::atomic<bool> told{false};
  if (!told.exchange(true))
    logger()->warn("sign-ins: a secret couldn't be encrypted ({}); it is left out of the settings",
                   sealed.error().message());
  return std::string();
}

std::expected<std::string, Unreadable> read_unreferenced(std::string_view stored) {
  if (auto escaped = escaped_text(stored))
    return std::string(*escaped);
  if (!stored.starts_with(k_sealed_prefix))
    return std::string(stored);
  auto bytes = base64::decode(stored.substr(k_sealed_prefix.size()));
  if (!bytes)
    return std::unexpected(Unreadable{"not Base64"});
  auto opened = platform::open_for_user(*bytes);
  if (!opened)
    return std::unexpected(Unreadable{opened.error().message()});
  if (!utf8::is_valid(*opened))
    return std::unexpected(Unreadable{"not UTF-8"});
  return std::move(*opened);
}

} // namespace tov::secrets
