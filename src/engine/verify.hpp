#pragma once
// Checksums of downloaded files: the algorithm and the digest a download is
// verified against.

#include <cstdint>
#include <vector>

namespace tov::verify {

enum class HashAlgo { crc32, md5, sha1, sha256, sha512 };

struct Hash {
  HashAlgo algo = HashAlgo::sha256;
  std::vector<std::uint8_t> value; // the raw digest

  friend bool operator==(const Hash&, const Hash&) = default;
};

} // namespace tov::verify
