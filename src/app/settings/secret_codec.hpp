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

#include <string>
#include <string_view>

#include "base/json_record.hpp"

namespace tov::settings {

struct SecretCodec {
  static json::Result<std::string> read(json::Reader& reader);
  static void write(json::Writer& writer, const std::string& secret);
};

// While alive, secrets pass unchanged on this thread (nests; restores the
// state it found).
class [[nodiscard]] SecretPassThrough {
public:
  SecretPassThrough();
  ~SecretPassThrough();
  SecretPassThrough(const SecretPassThrough&) = delete;
  SecretPassThrough& operator=(const SecretPassThrough&) = delete;

private:
  bool previous_;
};

bool secrets_pass_through();

// How a secret becomes its stored form and back. Until the sign-in storage
// provides them, both keep the text as it is. Tests install forms that differ
// on every call, as real protection does.
struct SecretForms {
  std::string (*protect)(std::string_view secret);
  std::string (*reveal)(std::string_view stored);
};
// Replaces the forms for the whole process; call before any other thread
// reads or writes settings. Gives the forms it replaced.
SecretForms set_secret_forms(SecretForms forms);

} // namespace tov::settings
