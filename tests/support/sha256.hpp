#pragma once
// The SHA-256 of some bytes as 64 lower-case hexadecimal digits, for tests
// that compare whole files.

#include <string>
#include <string_view>

#include <fmt/format.h>
#include <openssl/evp.h>

namespace tov::test {

inline std::string sha256_hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned i = 0; i < length; ++i)
    hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

} // namespace tov::test
