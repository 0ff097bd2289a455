#pragma once
// Checksums of downloaded files: the algorithm, the digest, the short text
// form ("sha256:" and the hex digits) that the checksum window and the
// extraction queue show and pass on, the JSON form kept in state files and
// the list, the checksums servers announce in their headers, and the digest
// of a file.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/cancel.hpp"
#include "base/error.hpp"
#include "base/json_record.hpp"
#include "base/runtime.hpp"
#include "base/wait_error.hpp"

namespace tov::verify {

enum class HashAlgo { crc32, md5, sha1, sha256, sha512 };

struct Hash {
  HashAlgo algo = HashAlgo::sha256;
  std::vector<std::uint8_t> value; // the raw digest

  friend bool operator==(const Hash&, const Hash&) = default;
};

// "CRC32", "MD5", "SHA-1", "SHA-256", "SHA-512".
std::string_view display_name(HashAlgo algo);
// 4, 16, 20, 32, 64.
std::size_t digest_length(HashAlgo algo);

// The display name in lower case without "-", a colon and the digest in
// lower-case hex: "sha1:da39a3ee...".
std::string hash_text(const Hash& hash);

// A checksum as a user types or pastes it: "sha256:HEX", "SHA-256=HEX", bare
// hex (the length picks the algorithm), or a line of a checksum list ("HEX
// file.iso"). None for anything else; a named algorithm fixes the length.
std::optional<Hash> parse_checksum(std::string_view text);

// A response header as the HTTP client hands it over; names match without
// regard to case.
using HeaderPair = std::pair<std::string, std::string>;

// The strongest whole-body checksum the headers announce ("repr-digest",
// "digest", "content-md5", "x-goog-hash"); none when they announce none that
// can be read.
std::optional<Hash> digest_from_headers(std::span<const HeaderPair> headers);

// An incremental digest of one algorithm.
class Digest {
public:
  explicit Digest(HashAlgo algo);
  ~Digest();
  Digest(Digest&&) noexcept;
  Digest& operator=(Digest&&) noexcept;
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  void update(std::span<const std::uint8_t> bytes);
  void update(std::string_view bytes);
  // The digest bytes (CRC32 big-endian); the digest is spent afterwards.
  std::vector<std::uint8_t> finish();

private:
  struct State;
  std::unique_ptr<State> state_;
};

// The digest of the file's bytes. Blocking: run it on the blocking pool. An
// open or read error comes back as the system reported it; a stop of `stop`
// (checked between reads of 1 MiB) gives Error "cancelled".
Result<std::vector<std::uint8_t>> file_digest(const std::filesystem::path& path, HashAlgo algo,
                                              const CancelToken* stop = nullptr);

// file_digest on the current runtime's blocking pool; `token` ends both the
// wait and the reading.
Task<std::expected<Result<std::vector<std::uint8_t>>, WaitError>>
digest_file(std::filesystem::path path, HashAlgo algo, CancelToken token);

// Hex digits of either case, even length, into bytes; none otherwise.
std::optional<std::vector<std::uint8_t>> decode_hex(std::string_view text);
std::string encode_hex(std::span<const std::uint8_t> bytes);
// Standard base64 (RFC 4648, '+' and '/', padded); none for anything else.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

// JSON: the value written as lower-case hex, read from hex of either case.
struct HexCodec {
  static json::Result<std::vector<std::uint8_t>> read(json::Reader& reader);
  static void write(json::Writer& writer, const std::vector<std::uint8_t>& value);
};

} // namespace tov::verify

template <> struct tov::json::EnumNames<tov::verify::HashAlgo> {
  static constexpr std::string_view name = "HashAlgo";
  static constexpr std::array names{
      std::pair{tov::verify::HashAlgo::crc32, "Crc32"},   std::pair{tov::verify::HashAlgo::md5, "Md5"},
      std::pair{tov::verify::HashAlgo::sha1, "Sha1"},     std::pair{tov::verify::HashAlgo::sha256, "Sha256"},
      std::pair{tov::verify::HashAlgo::sha512, "Sha512"},
  };
};

template <> struct tov::json::Describe<tov::verify::Hash> {
  static constexpr std::string_view name = "Hash";
  static constexpr auto fields = std::tuple{
      json::field("algo", &tov::verify::Hash::algo),
      json::field("value", &tov::verify::Hash::value).codec<tov::verify::HexCodec>(),
  };
};
