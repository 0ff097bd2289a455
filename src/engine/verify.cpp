/*
 * Turns a hash into text, with the lower-case algorithm name built from the display name.
 */
#include "engine/verify.hpp"

namespace tov::verify {

std::string_view display_name(HashAlgo algo) {
  switch (algo) {
  case HashAlgo::crc32:
    return "CRC32";
  case HashAlgo::md5:
    return "MD5";
  case HashAlgo::sha1:
    return "SHA-1";
  case HashAlgo::sha256:
    return "SHA-256";
  case HashAlgo::sha512:
    return "SHA-512";
  }
  // Reached just for a value outside the enumeration.
  return "";
}

// A SHA-1 hash whose bytes began 0A FF would start "sha1:0aff": the dash is dropped and each byte
// gives two digits.
std::string hash_text(const Hash& hash) {
  static constexpr char k_hex[] = "0123456789abcdef";
  std::string text;
  for (char c : display_name(hash.algo)) {
    if (c == '-')
      continue;
    text += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  text += ':';
  for (std::uint8_t byte : hash.value) {
    text += k_hex[byte >> 4];
    text += k_hex[byte & 0x0f];
  }
  return text;
}

} // namespace tov::verify
