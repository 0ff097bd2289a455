#pragma once
// The stored forms of sign-in secrets. In memory a secret is plain text; in
// the settings text of the download list it is one of:
//
//   ""                              an empty secret
//   "keychain:" service "/" account a reference to a keychain entry; account
//                                   is the data folder's namespace, "/" and a
//                                   name such as "proxy" or "debrid/7"
//   "dpapi:" Base64                 the secret sealed with the user's key
//                                   (platform/user_cipher.hpp); the prefix is
//                                   kept from the files of earlier versions
//   "plain:" text                   read only: text in the clear, escaped
//                                   because it begins "keychain:" or "plain:"
//   any other text                  read only: the secret in the clear
//
// Secrets are never written in the clear. Prefix tests are exact and
// case-sensitive.

#include <compare>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/settings/secret_codec.hpp"
#include "base/error.hpp"

namespace tov::secrets {

inline constexpr std::string_view k_keychain_prefix = "keychain:";
inline constexpr std::string_view k_sealed_prefix = "dpapi:";
inline constexpr std::string_view k_plain_prefix = "plain:";

inline constexpr std::string_view k_product_service = "Tolvane";
inline constexpr std::string_view k_test_service_prefix = "TOV-test-";

// The keychain service the entries live under: TOV_KEYCHAIN_SERVICE when it
// is valid UTF-8, begins "TOV-test-" and holds no "/" (test runs keep their
// entries apart from the user's), otherwise "Tolvane".
std::string keychain_service();
std::string keychain_service_from(std::optional<std::string_view> env_value);

// A keychain entry: account is namespace + "/" + name.
struct KeychainKey {
  std::string service;
  std::string account;
  friend auto operator<=>(const KeychainKey&, const KeychainKey&) = default;
};

// "keychain:" + service + "/" + account.
std::string reference_text(const KeychainKey& key);

// For "keychain:" service "/" account: the part up to the first "/" is the
// service, the rest the account. Nothing when the prefix is missing, the
// service is empty or the account holds no "/".
std::optional<KeychainKey> parse_reference(std::string_view text);

// The account's name without its namespace: the part after the first "/", or
// the whole account when it has none. Log lines name sign-ins by it.
std::string_view account_name(std::string_view account);

// The namespace part of an account: up to its first "/", or empty.
std::string_view account_namespace(std::string_view account);

// For an escaped form ("plain:" followed by a text that begins "keychain:" or
// "plain:") the text after "plain:"; nothing for any other text.
std::optional<std::string_view> escaped_text(std::string_view text);

// The pass-through switch of the calling thread (the settings' own switch:
// settings/secret_codec.hpp). While one of these lives, secret fields are
// written and read exactly as they stand: the list writer turns it on around
// serializing a copy whose secrets are already in their stored forms, and
// around re-reading the file it is about to replace.
using PassThrough = settings::SecretPassThrough;
inline bool pass_through() {
  return settings::secrets_pass_through();
}

// "dpapi:" + Base64 of the secret sealed with the user's key; an empty secret
// gives an empty text. Fails when the key cannot be had or sealing fails.
Result<std::string> seal_secret(std::string_view secret);

// The protected stored form of a secret. When sealing fails the secret is
// left out (an empty text) rather than written in the clear, and that is
// logged, without the secret, once per process.
std::string protect_secret(std::string_view secret);

// Why a stored form could not be turned back into its secret.
struct Unreadable {
  std::string reason;
};

// Reads a stored form that is not a reference: an escaped form gives its
// remainder; "dpapi:" + Base64 is opened with the user's key (malformed
// Base64, another user's or computer's key, a damaged text or a result that
// is not UTF-8 is Unreadable); every other text is the secret itself.
std::expected<std::string, Unreadable> read_unreferenced(std::string_view stored);

} // namespace tov::secrets
