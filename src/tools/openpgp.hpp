#pragma once
// The OpenPGP subset (RFC 4880) that checks a publisher's detached signature
// over a checksum list: version 4 keys and signatures over binary documents,
// RSA PKCS #1 v1.5 (2048 to 8192 bits) and EdDSA on Ed25519, SHA-256 and
// SHA-512. Only the key material of a key block is trusted: user IDs,
// self-signatures and binding signatures are skipped, so every key and subkey
// of the block may sign.
//
// Threads: any; nothing here keeps state.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tov::tools::pgp {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

struct RsaKey {
  Bytes modulus;  // big-endian, no leading zero byte
  Bytes exponent; // big-endian, no leading zero byte
};
struct Ed25519Key {
  std::array<std::uint8_t, 32> point{};
};

// A key read from one public-key or public-subkey packet.
struct PublicKey {
  std::variant<RsaKey, Ed25519Key> material;
  std::array<std::uint8_t, 20> fingerprint{}; // the version 4 fingerprint
  std::array<std::uint8_t, 8> key_id() const;
};

// A parsed signature packet.
struct Signature {
  std::uint8_t public_key_algorithm = 0; // 1 RSA, 22 EdDSA
  std::uint8_t hash_algorithm = 0;       // 8 SHA-256, 10 SHA-512
  Bytes hashed_part;                     // version byte to the end of the hashed area
  std::optional<std::uint32_t> creation_time;
  std::uint32_t expiration = 0; // seconds after creation; 0 never
  std::optional<std::array<std::uint8_t, 8>> issuer_key_id;
  std::optional<std::array<std::uint8_t, 20>> issuer_fingerprint;
  std::array<std::uint8_t, 2> left16{};
  std::vector<Bytes> values; // RSA: s; EdDSA: r, s
};

struct Packet {
  std::uint8_t tag = 0;
  ByteView body;
};

// The bytes of one multiprecision integer at the cursor, which moves past
// it; none when cut short or when the bit count is not the value's exact
// bit length (a count of 0 with no bytes reads as empty).
std::optional<ByteView> read_mpi(ByteView& cursor);

// A usable key from a public-key or public-subkey packet body, or none.
std::optional<PublicKey> read_public_key(ByteView body);

// The packet bytes inside ASCII armour with the label ("PUBLIC KEY BLOCK",
// "SIGNATURE"); binary input (first byte with its high bit set) unchanged.
std::optional<Bytes> dearmor(std::string_view input, std::string_view label);

// The packets, old and new header formats; none on any malformed header.
std::optional<std::vector<Packet>> split_packets(ByteView bytes);

// Reads one subpacket area into the signature; false when it is malformed or
// holds something that must be understood and is not.
bool read_subpackets(ByteView area, bool hashed, Signature& signature);

// The bytes with zero bytes in front up to the width; none when longer.
std::optional<Bytes> pad_left(ByteView bytes, std::size_t width);

// A signature packet body, or none.
std::optional<Signature> read_signature(ByteView body);

} // namespace tov::tools::pgp

namespace tov::tools {

// True when the detached signature (armoured or binary) is valid for the
// signed bytes under one of the key block's keys; false for everything else,
// malformed input included. `now` is seconds since 1970 (an expired
// signature is refused).
bool verify_signature(std::string_view key_block, std::string_view signed_bytes, std::string_view signature,
                      std::uint64_t now);
// The same at the system clock's time.
bool verify_signature(std::string_view key_block, std::string_view signed_bytes, std::string_view signature);

} // namespace tov::tools
