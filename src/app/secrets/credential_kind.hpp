#pragma once
// The kind of a stored debrid sign-in: the member "kind" of its record, which
// decides the record's other members.

#include <cstdint>
#include <string_view>

#include "base/json_record.hpp"

namespace tov::secrets {

enum class CredentialKind : std::uint8_t {
  token, // "token": the service's API token
  oauth, // "oauth": client id, client secret and refresh token of a device sign-in
};

// "token" or "oauth".
std::string_view kind_name(CredentialKind kind);

// The value of "kind": exactly "token" or "oauth", lower case. Any other
// string fails with the reader's error naming the two; a value that is not a
// string fails too. Unlike other named values there is no {"token": null}
// form: the tag is a plain name.
json::Result<CredentialKind> read_credential_kind(json::Reader& reader);

} // namespace tov::secrets

// A record field of this type reads through read_credential_kind.
template <> struct tov::json::Codec<tov::secrets::CredentialKind> {
  static Result<tov::secrets::CredentialKind> read(Reader& reader) {
    return tov::secrets::read_credential_kind(reader);
  }
  static void write(Writer& writer, tov::secrets::CredentialKind kind) {
    writer.string(tov::secrets::kind_name(kind));
  }
};
