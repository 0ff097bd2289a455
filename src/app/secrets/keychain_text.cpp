/*
 * Words keychain failures by numeric value: the enum is only declared here, so its order must
 * match.
 */
#include "app/secrets/keychain_text.hpp"

namespace tov::secrets {

std::string keychain_error_fmt(KeychainErrorKind kind, std::string_view message) {
  switch (static_cast<std::uint8_t>(kind)) {
  case 0:
    return "no keychain";
  case 1:
    return "the keychain is locked";
  default:
    return std::string(message);
  }
}

} // namespace tov::secrets
