// The sign-in store's half of the settings' secret codec
// (settings/secret_codec.hpp): stored forms made and read by the store.
#include "app/settings/secret_codec.hpp"

#include <atomic>

#include "app/secrets/sign_in_store.hpp"

namespace tov::settings {
namespace {

// nullptr: the sign-in store's forms.
std::atomic<std::string (*)(std::string_view)> g_protect{nullptr};
std::atomic<std::string (*)(std::string_view)> g_reveal{nullptr};

} // namespace

SecretForms set_secret_forms(SecretForms forms) {
  return {g_protect.exchange(forms.protect), g_reveal.exchange(forms.reveal)};
}

std::string secret_to_file(std::string_view secret) {
  // An empty secret has nothing to protect and stays "".
  if (secrets::pass_through() || secret.empty())
    return std::string(secret);
  if (auto* protect = g_protect.load())
    return protect(secret);
  return secrets::serialize_secret(secret);
}

std::string secret_from_file(std::string_view stored, std::optional<std::string_view> name) {
  if (secrets::pass_through())
    return std::string(stored);
  if (auto* reveal = g_reveal.load())
    return reveal(stored);
  return name ? secrets::reveal_secret(stored, *name) : secrets::reveal_secret(stored);
}

json::Result<std::string> SecretCodec::read(json::Reader& reader) {
  std::string_view stored = TRY(reader.read_string());
  return secret_from_file(stored);
}

void SecretCodec::write(json::Writer& writer, const std::string& secret) {
  writer.string(secret_to_file(secret));
}

json::Result<std::string> StoredSecretCodec::read(json::Reader& reader) {
  std::string_view stored = TRY(reader.read_string());
  return std::string(stored);
}

void StoredSecretCodec::write(json::Writer& writer, const std::string& secret) {
  writer.string(secret_to_file(secret));
}

} // namespace tov::settings
