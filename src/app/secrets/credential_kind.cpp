#include "app/secrets/credential_kind.hpp"

#include <array>

namespace tov::secrets {
namespace {

constexpr std::array<std::string_view, 2> k_names{"token", "oauth"};

} // namespace

std::string_view kind_name(CredentialKind kind) {
  return kind == CredentialKind::oauth ? k_names[1] : k_names[0];
}

json::Result<CredentialKind> read_credential_kind(json::Reader& reader) {
  if (reader.peek() != json::Next::string)
    return std::unexpected(reader.invalid_type("variant identifier"));
  std::string_view name = TRY(reader.read_string());
  for (std::size_t i = 0; i < k_names.size(); ++i)
    if (name == k_names[i])
      return static_cast<CredentialKind>(i);
  return std::unexpected(reader.error_after_last(json::unknown_variant(name, k_names)));
}

} // namespace tov::secrets
