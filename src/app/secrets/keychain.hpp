#pragma once
// The keychain as the sign-in store sees it: five operations over entries
// named by service and account, and the error they share. The real one is the
// user's Secret Service keyring; tests hand in their own.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tov::secrets {

enum class KeychainErrorKind : std::uint8_t {
  no_keychain, // nothing answers: no session bus, no Secret Service, no keyring
  locked,      // the keyring is locked
  other,       // anything else, with its own message
};

class KeychainError {
public:
  KeychainError(KeychainErrorKind kind, std::string detail = {}) : kind_(kind), detail_(std::move(detail)) {}

  KeychainErrorKind kind() const { return kind_; }
  const std::string& detail() const { return detail_; }
  // "no keychain" (with the reason after a colon when known), "the keychain
  // is locked", or an other error's own message.
  std::string message() const;

  friend bool operator==(const KeychainError&, const KeychainError&) = default;

private:
  KeychainErrorKind kind_;
  std::string detail_;
};

template <class T> using KeychainResult = std::expected<T, KeychainError>;

// The largest secret an entry takes. The Secret Service has no such limit;
// keeping the smaller one of other keychains means a sign-in behaves the same
// wherever the settings go.
inline constexpr std::size_t k_max_keychain_secret = 2560;

class CredentialStore {
public:
  virtual ~CredentialStore() = default;

  // Whether the keychain can be used now.
  virtual KeychainResult<void> probe(std::string_view service) = 0;
  // The entry's secret, nothing when there is no such entry. A secret that is
  // not UTF-8 is an other error "not UTF-8".
  virtual KeychainResult<std::optional<std::string>> read(std::string_view service,
                                                          std::string_view account) = 0;
  // Creates or replaces one entry. A secret longer than k_max_keychain_secret
  // fails with "longer than the keychain takes" and reaches no keychain.
  virtual KeychainResult<void> write(std::string_view service, std::string_view account,
                                     std::string_view label, std::string_view secret) = 0;
  // Removes one entry; a missing one counts as removed.
  virtual KeychainResult<void> remove(std::string_view service, std::string_view account) = 0;
  // The accounts of every entry under the service whose namespace (the part
  // before the first "/" of the account) is `ns`; an empty `ns` lists every
  // entry under the service.
  virtual KeychainResult<std::vector<std::string>> list(std::string_view service, std::string_view ns) = 0;
};

// The user's Secret Service keyring. Holds no state; any thread.
std::shared_ptr<CredentialStore> secret_service_store();

} // namespace tov::secrets
