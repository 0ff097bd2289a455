#include "app/settings/secret_codec.hpp"

#include <atomic>

namespace tov::settings {
namespace {

std::string keep(std::string_view text) {
  return std::string(text);
}

// NOTE: the sign-in storage plugs in here: protect = its stored form of a
// secret, reveal = the secret of a stored form.
constexpr SecretForms k_plain_forms{keep, keep};

std::atomic<std::string (*)(std::string_view)> g_protect{k_plain_forms.protect};
std::atomic<std::string (*)(std::string_view)> g_reveal{k_plain_forms.reveal};

thread_local bool t_pass_through = false;

} // namespace

SecretPassThrough::SecretPassThrough() : previous_(t_pass_through) {
  t_pass_through = true;
}

SecretPassThrough::~SecretPassThrough() {
  t_pass_through = previous_;
}

bool secrets_pass_through() {
  return t_pass_through;
}

SecretForms set_secret_forms(SecretForms forms) {
  return {g_protect.exchange(forms.protect), g_reveal.exchange(forms.reveal)};
}

json::Result<std::string> SecretCodec::read(json::Reader& reader) {
  std::string_view stored = TRY(reader.read_string());
  if (t_pass_through)
    return std::string(stored);
  return g_reveal.load()(stored);
}

void SecretCodec::write(json::Writer& writer, const std::string& secret) {
  // An empty secret has nothing to protect and stays "".
  if (t_pass_through || secret.empty())
    writer.string(secret);
  else
    writer.string(g_protect.load()(secret));
}

} // namespace tov::settings
