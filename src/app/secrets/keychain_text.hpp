#pragma once
// How a keychain failure reads wherever it is shown or logged, e.g. in
// "sign-ins: {key} can't be read from the keychain ({text}); its reference is
// kept".

#include <cstdint>
#include <string>
#include <string_view>

namespace tov::secrets {

// Declared with the keychain: no keychain answers, the keychain is locked, any
// other failure with its own message; in this order.
enum class KeychainErrorKind : std::uint8_t;

// "no keychain", "the keychain is locked", or for any other failure its
// message unchanged (an empty message stays empty).
std::string keychain_error_fmt(KeychainErrorKind kind, std::string_view message);

} // namespace tov::secrets
