/*
 * Wraps OpenSSL's random generator, SHA-256 and constant-time comparison; the first two abort on
 * failure, so callers have no error to handle.
 */
#include "remote/tokens.hpp"

#include <cstdio>
#include <cstdlib>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "base/ascii.hpp"

namespace tov::remote {

std::vector<unsigned char> random_bytes(std::size_t n) {
  std::vector<unsigned char> out(n);
  if (n > 0 && RAND_bytes(out.data(), static_cast<int>(n)) != 1) {
    std::fputs("the system's random number generator\n", stderr);
    std::abort();
  }
  return out;
}

std::string token_hash(std::string_view token) {
  std::vector<unsigned char> digest(EVP_MAX_MD_SIZE);
  unsigned int size = 0;
  if (EVP_Digest(token.data(), token.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1) {
    std::fputs("SHA-256 is not available\n", stderr);
    std::abort();
  }
  // The buffer has room for the largest digest; cutting it to the 32 bytes written gives 64
  // digits.
  digest.resize(size);
  return ascii::encode_hex(digest);
}

bool same_bytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  // An empty view may hold a null pointer, so it is not passed on.
  return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace tov::remote
