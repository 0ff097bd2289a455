#pragma once
// The one place where the settings turn a sign-in secret into the text kept in
// the file and back: `proxy_pass`, the passwords of `site_logins` and the
// `secret` of each debrid account all go through SecretCodec.
//
// In memory a secret is its plain text. Written, it becomes its stored form;
// read, the stored form becomes the secret again. While a thread has
// SecretPassThrough open, both directions hand the text over unchanged: the
// list writer uses it for a copy whose secrets already hold their stored
// forms, and the Options merge uses it so that secrets are compared and
// carried over as what they are, not as freshly made stored forms.
//
// Only the switch lives in the settings. What a stored form is, and the names
// the secrets have in the save order, are the sign-in store's: the functions
// and codecs declared here and in fields.hpp are defined beside it
// (secrets/settings_codec.cpp, secrets/fields.cpp), so the settings never
// include the secrets.

#include <optional>
#include <string>
#include <string_view>

#include "base/json_record.hpp"

namespace tov::settings {

struct SecretCodec {
  static json::Result<std::string> read(json::Reader& reader);
  static void write(json::Writer& writer, const std::string& secret);
};

// A secret field read on its own, before its place among the sign-ins is
// known: the stored form is kept as it stands; written like SecretCodec.
struct StoredSecretCodec {
  static json::Result<std::string> read(json::Reader& reader);
  static void write(json::Writer& writer, const std::string& secret);
};

// What a secret is written as: unchanged with the pass-through open or when
// empty, else its protected stored form.
std::string secret_to_file(std::string_view secret);
// The secret a stored form stands for: unchanged with the pass-through open.
// `name` is the secret's name in the sign-in store's save order, under which
// a form that does not read is kept for the next save.
std::string secret_from_file(std::string_view stored, std::optional<std::string_view> name = std::nullopt);

// While alive, secrets pass unchanged on this thread (nests; restores the
// state it found). The sign-in store reads the same switch
// (secrets::PassThrough).
class SecretPassThrough {
public:
  SecretPassThrough();
  ~SecretPassThrough();
  SecretPassThrough(const SecretPassThrough&) = delete;
  SecretPassThrough& operator=(const SecretPassThrough&) = delete;

private:
  bool was_on_;
};

bool secrets_pass_through();

// How a secret becomes its stored form and back: the sign-in store's forms
// unless replaced. Tests install forms that differ on every call, as real
// protection does, and need no keychain or user key.
struct SecretForms {
  std::string (*protect)(std::string_view secret);
  std::string (*reveal)(std::string_view stored);
};
// Replaces the forms for the whole process; call before any other thread
// reads or writes settings. Gives the forms it replaced; a form of nullptr
// puts the sign-in store's back.
SecretForms set_secret_forms(SecretForms forms);

} // namespace tov::settings
