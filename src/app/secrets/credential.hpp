#pragma once
// The sign-in record a debrid account keeps in its `secret`: a small JSON
// object tagged by "kind", written compactly with "kind" first:
//
//   {"kind":"token","token":"…"}
//   {"kind":"oauth","client_id":"…","client_secret":"…","refresh_token":"…"}
//
// It is an ordinary secret of the settings, so on disk it only ever appears
// in a stored form.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/secrets/secret_settings.hpp"

namespace tov::secrets {

struct Token {
  std::string token;
  friend bool operator==(const Token&, const Token&) = default;
};

struct Oauth {
  std::string client_id;
  std::string client_secret;
  std::string refresh_token;
  friend bool operator==(const Oauth&, const Oauth&) = default;
};

using Credential = std::variant<Token, Oauth>;

struct DebridSignIn {
  Credential credential;
  std::uint64_t id = 0;
  DebridService service = DebridService::real_debrid;
  friend bool operator==(const DebridSignIn&, const DebridSignIn&) = default;
};

// The compact JSON text of a credential.
std::string credential_text(const Credential& credential);

// Reads a credential: white space may surround the object; its keys come in
// any order; "kind" must be exactly "token" or "oauth"; every key of that
// kind must be there with a string value; other keys are ignored; a key given
// twice makes it unreadable. Nothing for an unreadable text (an empty one
// included).
std::optional<Credential> read_credential(std::string_view text);

// The account's sign-in from its secret, nothing when the secret is not a
// sign-in record.
std::optional<DebridSignIn> credential_from_value(const DebridAccount& account);

} // namespace tov::secrets
