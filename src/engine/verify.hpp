#pragma once
// Checksums of downloaded files: the algorithm, the digest and the short text
// form ("sha256:" and the hex digits) that the checksum window and the
// extraction queue show and pass on.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tov::verify {

enum class HashAlgo { crc32, md5, sha1, sha256, sha512 };

struct Hash {
  HashAlgo algo = HashAlgo::sha256;
  std::vector<std::uint8_t> value; // the raw digest

  friend bool operator==(const Hash&, const Hash&) = default;
};

// "CRC32", "MD5", "SHA-1", "SHA-256", "SHA-512".
std::string_view display_name(HashAlgo algo);

// The display name in lower case without "-", a colon and the digest in
// lower-case hex: "sha1:da39a3ee...".
std::string hash_text(const Hash& hash);

} // namespace tov::verify
