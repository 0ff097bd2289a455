/*
 * Adapts the platform keyring to the credential store interface. Each operation addresses the
 * keyring by service and by account or namespace, and passes the outcome through converted(), so
 * callers meet KeychainError instead of the platform's error type. Secrets are checked here too:
 * for length before a write, for UTF-8 after a read.
 */
#include "app/secrets/keychain.hpp"

#include "app/secrets/forms.hpp"
#include "base/utf8.hpp"
#include "platform/secret_service.hpp"

namespace tov::secrets {

// An other error leaves the switch and gives its bare detail, which may be empty. A locked error
// drops its detail.
std::string KeychainError::message() const {
  switch (kind_) {
  case KeychainErrorKind::no_keychain:
    return detail_.empty() ? std::string("no keychain") : "no keychain: " + detail_;
  case KeychainErrorKind::locked:
    return "the keychain is locked";
  case KeychainErrorKind::other:
    break;
  }
  return detail_;
}

namespace {

KeychainError from_platform(platform::KeyringError error) {
  switch (error.kind) {
  case platform::KeyringFailure::unavailable:
    return {KeychainErrorKind::no_keychain, std::move(error.message)};
  case platform::KeyringFailure::locked:
    return {KeychainErrorKind::locked, std::move(error.message)};
  case platform::KeyringFailure::failed:
    break;
  }
  return {KeychainErrorKind::other, std::move(error.message)};
}

// A void result has no value to move, hence the compile-time branch. Otherwise the value is moved
// out, and the argument is spent.
template <class T> KeychainResult<T> converted(platform::KeyringResult<T>&& result) {
  if (!result)
    return std::unexpected(from_platform(std::move(result).error()));
  if constexpr (std::is_void_v<T>)
    return {};
  else
    return std::move(result).value();
}

// The namespace is passed beside the full account, not cut from it: "1a2b3c4d/proxy" gives
// "1a2b3c4d" and "1a2b3c4d/proxy".
platform::KeyringEntry entry_of(std::string_view service, std::string_view account) {
  return {std::string(service), std::string(account_namespace(account)), std::string(account)};
}

class SecretServiceStore final : public CredentialStore {
public:
  KeychainResult<void> probe(std::string_view) override { return converted(platform::keyring_probe()); }

  KeychainResult<std::optional<std::string>> read(std::string_view service,
                                                  std::string_view account) override {
    auto found = TRY(converted(platform::keyring_read(entry_of(service, account))));
    // A missing entry skips this check and is returned as an empty optional, not as an error.
    if (found && !utf8::is_valid(*found))
      return std::unexpected(KeychainError(KeychainErrorKind::other, "not UTF-8"));
    return found;
  }

  KeychainResult<void> write(std::string_view service, std::string_view account, std::string_view label,
                             std::string_view secret) override {
    // The limit counts bytes, not characters; exactly 2560 still passes.
    if (secret.size() > k_max_keychain_secret)
      return std::unexpected(KeychainError(KeychainErrorKind::other, "longer than the keychain takes"));
    return converted(platform::keyring_write(entry_of(service, account), label, secret));
  }

  KeychainResult<void> remove(std::string_view service, std::string_view account) override {
    return converted(platform::keyring_delete(entry_of(service, account)));
  }

  KeychainResult<std::vector<std::string>> list(std::string_view service, std::string_view ns) override {
    return converted(platform::keyring_list(service, ns));
  }
};

} // namespace

std::shared_ptr<CredentialStore> secret_service_store() {
  return std::make_shared<SecretServiceStore>();
}

} // namespace tov::secrets
