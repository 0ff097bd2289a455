#pragma once
// The JSON form of a checksum, wherever one is stored (the resume state, the
// download list): {"algo": "Sha256", "value": "<lower-case hex>"}. Reading takes
// the algorithm also as {"Sha256": null} and the digest in hex of either case.

#include "base/json_record.hpp"
#include "engine/verify.hpp"

namespace tov::verify {

// The digest as hex text: written in lower case, read in either case; an odd
// number of digits or a character that is no hex digit is refused.
struct HexDigestCodec {
  static json::Result<std::vector<std::uint8_t>> read(json::Reader& reader);
  static void write(json::Writer& writer, const std::vector<std::uint8_t>& digest);
};

} // namespace tov::verify

template <> struct tov::json::EnumNames<tov::verify::HashAlgo> {
  static constexpr std::string_view name = "HashAlgo";
  static constexpr std::array names{
      std::pair{verify::HashAlgo::crc32, "Crc32"}, std::pair{verify::HashAlgo::md5, "Md5"},
      std::pair{verify::HashAlgo::sha1, "Sha1"}, std::pair{verify::HashAlgo::sha256, "Sha256"},
      std::pair{verify::HashAlgo::sha512, "Sha512"}};
};

template <> struct tov::json::Describe<tov::verify::Hash> {
  static constexpr std::string_view name = "Hash";
  static constexpr auto fields = std::tuple{
      json::field("algo", &verify::Hash::algo),
      json::field("value", &verify::Hash::value).codec<verify::HexDigestCodec>(),
  };
};
