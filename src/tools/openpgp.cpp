/*
 * Checks a detached OpenPGP signature against the keys of a key block, with OpenSSL doing the
 * hashing and the RSA and Ed25519 arithmetic. verify_signature strips the armor of both inputs,
 * splits them into packets, reads the keys and the one signature, and then tries the keys that fit
 * it. The readers take a narrow part of the format and answer with nothing for the rest, which
 * ends in false or in a skipped key. Packets are views into the dearmored bytes, so those bytes
 * must outlive them.
 */
#include "tools/openpgp.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include "base/base64.hpp"
#include "base/utf8.hpp"

namespace tov::tools::pgp {
namespace {

// The format's own numbers, compared directly with bytes read from the packets.
constexpr std::uint8_t k_tag_signature = 2;
constexpr std::uint8_t k_tag_public_key = 6;
constexpr std::uint8_t k_tag_public_subkey = 14;
constexpr std::uint8_t k_algo_rsa = 1;
constexpr std::uint8_t k_algo_eddsa = 22;
constexpr std::uint8_t k_hash_sha256 = 8;
constexpr std::uint8_t k_hash_sha512 = 10;
constexpr std::array<std::uint8_t, 9> k_ed25519_oid{0x2B, 0x06, 0x01, 0x04, 0x01, 0xDA, 0x47, 0x0F, 0x01};

// Each byte is widened before its shift, because a plain uint8_t would be promoted to a signed
// int. The caller must have checked that four bytes are there.
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint32_t be16(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 8) | p[1];
}

ByteView as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The checksum of OpenPGP's armor. The register is 24 bits wide inside a 32-bit value: a bit
// shifted out shows up as 0x1000000, and the xor with the polynomial clears it again.
std::uint32_t crc24(ByteView bytes) {
  std::uint32_t crc = 0xB704CE;
  for (std::uint8_t byte : bytes) {
    crc ^= std::uint32_t{byte} << 16;
    for (int i = 0; i < 8; ++i) {
      crc <<= 1;
      if (crc & 0x1000000)
        crc ^= 0x1864CFB;
    }
  }
  return crc & 0xFFFFFF;
}

// Removes a carriage return too, so that armor with CRLF line ends still matches the header and
// tail lines exactly.
std::string_view trim_end_space(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
    line.remove_suffix(1);
  return line;
}

// These deleters let the many early returns below free the OpenSSL objects without cleanup code.
struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};

// OpenPGP has Ed25519 sign the digest of the document rather than the document, so the digest is
// passed here as the message.
bool verify_ed25519(const Ed25519Key& key, ByteView digest, const Signature& sig) {
  if (sig.values.size() != 2)
    return false;
  // The two values are stored without leading zero bytes, but Ed25519 takes a fixed 64 bytes, 32
  // for each. Unpadded, a signature whose half happens to start with a zero byte would fail.
  auto r = pad_left(sig.values[0], 32);
  auto s = pad_left(sig.values[1], 32);
  if (!r || !s)
    return false;
  std::array<std::uint8_t, 64> raw{};
  std::copy(r->begin(), r->end(), raw.begin());
  std::copy(s->begin(), s->end(), raw.begin() + 32);
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.point.data(), key.point.size()));
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  // No digest is named because Ed25519 does its own hashing; OpenSSL offers it only through the
  // one-shot EVP_DigestVerify.
  if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
    return false;
  return EVP_DigestVerify(ctx.get(), raw.data(), raw.size(), digest.data(), digest.size()) == 1;
}

// Expects no leading zero byte. For 256 bytes with a top byte of 0x80 it gives 255 * 8 + 8 = 2048;
// with a top byte of 0x7F, 2047.
std::size_t bit_length(const Bytes& value) {
  if (value.empty())
    return 0;
  std::size_t bits = (value.size() - 1) * 8;
  for (std::uint8_t top = value[0]; top; top >>= 1)
    ++bits;
  return bits;
}

// Rebuilds the public key from its two numbers and checks a PKCS #1 v1.5 signature over a digest
// that is already computed. The hash algorithm must have passed key_matches_signature, since any
// number but SHA-256's is treated here as SHA-512.
bool verify_rsa(const RsaKey& key, ByteView digest, const Signature& sig) {
  if (sig.values.size() != 1 || key.modulus.empty() || key.exponent.empty() || key.modulus[0] == 0 ||
      key.exponent[0] == 0)
    return false;
  const std::size_t bits = bit_length(key.modulus);
  if (bits < 2048 || bits > 8192)
    return false;
  // OpenSSL expects an RSA signature exactly as long as the modulus, while the stored number has
  // lost its leading zero bytes. A longer one is refused.
  auto value = pad_left(sig.values[0], key.modulus.size());
  if (!value)
    return false;

  std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> build(OSSL_PARAM_BLD_new(),
                                                                        OSSL_PARAM_BLD_free);
  std::unique_ptr<BIGNUM, decltype(&BN_free)> n(
      BN_bin2bn(key.modulus.data(), static_cast<int>(key.modulus.size()), nullptr), BN_free);
  std::unique_ptr<BIGNUM, decltype(&BN_free)> e(
      BN_bin2bn(key.exponent.data(), static_cast<int>(key.exponent.size()), nullptr), BN_free);
  if (!build || !n || !e || OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
      OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1)
    return false;
  // The builder only refers to n and e until this call copies them into the parameter array, so
  // both must live until here.
  std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(build.get()),
                                                                 OSSL_PARAM_free);
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> make(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* raw_key = nullptr;
  if (!params || !make || EVP_PKEY_fromdata_init(make.get()) != 1 ||
      EVP_PKEY_fromdata(make.get(), &raw_key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
    return false;
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(raw_key);

  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(pkey.get(), nullptr));
  const EVP_MD* md = sig.hash_algorithm == k_hash_sha256 ? EVP_sha256() : EVP_sha512();
  if (!ctx || EVP_PKEY_verify_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_CTX_set_signature_md(ctx.get(), md) != 1)
    return false;
  return EVP_PKEY_verify(ctx.get(), value->data(), value->size(), digest.data(), digest.size()) == 1;
}

// Sorts out keys that can't have made the signature before anything is hashed. It reads
// creation_time without a test, which holds because read_signature refuses a signature that has
// none.
bool key_matches_signature(const PublicKey& key, const Signature& sig, std::uint64_t now) {
  const bool rsa = std::holds_alternative<RsaKey>(key.material);
  if ((rsa && sig.public_key_algorithm != k_algo_rsa) || (!rsa && sig.public_key_algorithm != k_algo_eddsa))
    return false;
  // The issuer fields are only hints: a signature without them is tried against each key of its
  // algorithm.
  if (sig.issuer_key_id && *sig.issuer_key_id != key.key_id())
    return false;
  if (sig.issuer_fingerprint && *sig.issuer_fingerprint != key.fingerprint)
    return false;
  // The expiration counts seconds from the creation, and 0 means no end. Created at 1000 with 60,
  // the signature is refused from 1060 on. The sum is made in 64 bits, as two 32-bit values could
  // wrap round.
  if (sig.expiration != 0 && now >= std::uint64_t{*sig.creation_time} + sig.expiration)
    return false;
  return sig.hash_algorithm == k_hash_sha256 || sig.hash_algorithm == k_hash_sha512;
}

// Hashes what the signer hashed, in the same order: the document, the signature's own hashed part,
// then a trailer with that part's length. Any other order gives another digest.
std::optional<Bytes> signed_digest(ByteView signed_bytes, const Signature& sig) {
  if (sig.hashed_part.size() > 0xFFFFFFFFu)
    return std::nullopt;
  const EVP_MD* md = sig.hash_algorithm == k_hash_sha256 ? EVP_sha256() : EVP_sha512();
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  const auto length = static_cast<std::uint32_t>(sig.hashed_part.size());
  // The length goes in big-endian: a hashed part of 300 bytes gives 04 FF 00 00 01 2C.
  const std::uint8_t trailer[6] = {0x04,
                                   0xFF,
                                   static_cast<std::uint8_t>(length >> 24),
                                   static_cast<std::uint8_t>(length >> 16),
                                   static_cast<std::uint8_t>(length >> 8),
                                   static_cast<std::uint8_t>(length)};
  Bytes digest(static_cast<std::size_t>(EVP_MD_get_size(md)));
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), signed_bytes.data(), signed_bytes.size()) != 1 ||
      EVP_DigestUpdate(ctx.get(), sig.hashed_part.data(), sig.hashed_part.size()) != 1 ||
      EVP_DigestUpdate(ctx.get(), trailer, sizeof trailer) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest.data(), nullptr) != 1)
    return std::nullopt;
  return digest;
}

} // namespace

// A version 4 key's id is the last 8 bytes of its fingerprint.
std::array<std::uint8_t, 8> PublicKey::key_id() const {
  std::array<std::uint8_t, 8> id{};
  std::copy(fingerprint.end() - 8, fingerprint.end(), id.begin());
  return id;
}

// Reads one number: a two-byte count of bits, then the bytes that hold them. A count of 9 takes (9
// + 7) / 8 = 2 bytes. The cursor moves on only on success, and the result is a view into the same
// bytes.
std::optional<ByteView> read_mpi(ByteView& cursor) {
  if (cursor.size() < 2)
    return std::nullopt;
  const std::uint32_t bits = be16(cursor.data());
  const std::size_t length = (bits + 7) / 8;
  if (cursor.size() - 2 < length)
    return std::nullopt;
  ByteView value = cursor.subspan(2, length);
  if (length > 0) {
    // Only the shortest form is taken, so the count must match the top bit exactly: for 9 bits the
    // first byte must be 1, as 8 + 1 = 9. A count of 0 gives an empty value.
    if (value[0] == 0)
      return std::nullopt;
    std::uint32_t top_bits = 0;
    for (std::uint8_t top = value[0]; top; top >>= 1)
      ++top_bits;
    if ((length - 1) * 8 + top_bits != bits)
      return std::nullopt;
  }
  cursor = cursor.subspan(2 + length);
  return value;
}

// Reads a version 4 key: the version byte, four bytes of creation time that are not looked at, the
// algorithm, then its numbers. The size limit exists because the fingerprint hashes the body's
// length in two bytes.
std::optional<PublicKey> read_public_key(ByteView body) {
  if (body.size() < 6 || body[0] != 4 || body.size() >= 65536)
    return std::nullopt;
  PublicKey key;
  ByteView cursor = body.subspan(6);
  if (body[5] == k_algo_rsa) {
    auto n = read_mpi(cursor);
    if (!n)
      return std::nullopt;
    auto e = read_mpi(cursor);
    if (!e)
      return std::nullopt;
    key.material = RsaKey{Bytes(n->begin(), n->end()), Bytes(e->begin(), e->end())};
  } else if (body[5] == k_algo_eddsa) {
    // The test for empty comes first, since size() - 1 would otherwise wrap round and let any
    // length through.
    if (cursor.empty() || cursor[0] > cursor.size() - 1)
      return std::nullopt;
    const std::size_t oid_length = cursor[0];
    ByteView oid = cursor.subspan(1, oid_length);
    if (!std::equal(oid.begin(), oid.end(), k_ed25519_oid.begin(), k_ed25519_oid.end()))
      return std::nullopt;
    cursor = cursor.subspan(1 + oid_length);
    auto point = read_mpi(cursor);
    // The point is 33 bytes: the prefix 0x40 and then the 32 bytes that OpenSSL takes as the raw
    // key.
    if (!point || point->size() != 33 || (*point)[0] != 0x40)
      return std::nullopt;
    Ed25519Key ed;
    std::copy(point->begin() + 1, point->end(), ed.point.begin());
    key.material = ed;
  } else {
    return std::nullopt;
  }
  // Bytes left after the numbers mean the body was not what it claimed, so the key is refused.
  if (!cursor.empty())
    return std::nullopt;

  // The fingerprint is the SHA-1 of 0x99, the body's length in two bytes and the body. A body of
  // 269 bytes gives the head 99 01 0D.
  const std::uint8_t head[3] = {0x99, static_cast<std::uint8_t>(body.size() >> 8),
                                static_cast<std::uint8_t>(body.size())};
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> sha(EVP_MD_CTX_new());
  unsigned int size = 0;
  if (!sha || EVP_DigestInit_ex(sha.get(), EVP_sha1(), nullptr) != 1 ||
      EVP_DigestUpdate(sha.get(), head, sizeof head) != 1 ||
      EVP_DigestUpdate(sha.get(), body.data(), body.size()) != 1 ||
      EVP_DigestFinal_ex(sha.get(), key.fingerprint.data(), &size) != 1 || size != key.fingerprint.size())
    return std::nullopt;
  return key;
}

// Gives the binary packets of an armored block, or of input that is binary already. Text before
// the header line is passed over, and the label must match, so a key block can't stand in for a
// signature.
std::optional<Bytes> dearmor(std::string_view input, std::string_view label) {
  if (input.empty())
    return std::nullopt;
  // A packet's first byte has its top bit set, which armor, being ASCII, never has.
  if (static_cast<std::uint8_t>(input[0]) & 0x80) {
    const ByteView bytes = as_bytes(input);
    return Bytes(bytes.begin(), bytes.end());
  }
  if (!utf8::is_valid(input))
    return std::nullopt;
  std::vector<std::string_view> lines;
  // The bound is inclusive so that text ending in a line feed yields one last empty line; start
  // then passes size() and the loop ends.
  for (std::size_t start = 0; start <= input.size();) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos)
      end = input.size();
    lines.push_back(trim_end_space(input.substr(start, end - start)));
    start = end + 1;
  }
  const std::string header = "-----BEGIN PGP " + std::string(label) + "-----";
  const std::string tail = "-----END PGP " + std::string(label) + "-----";
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != header)
    ++i;
  if (i == lines.size())
    return std::nullopt;
  ++i;
  // Armor headers such as "Version: 1" run up to the blank line that must come before the data.
  for (; i < lines.size() && !lines[i].empty(); ++i)
    if (lines[i].find(": ") == std::string_view::npos)
      return std::nullopt;
  if (i == lines.size())
    return std::nullopt;
  ++i;
  std::string text;
  std::optional<std::string> checksum;
  for (;; ++i) {
    if (i == lines.size())
      return std::nullopt;
    if (lines[i] == tail)
      break;
    // The checksum is optional, but when present it must be three bytes and stand directly before
    // the tail line. Base64 padding does not end up here unless it begins a line.
    if (lines[i].starts_with("=")) {
      checksum = base64::decode(lines[i].substr(1));
      if (!checksum || checksum->size() != 3 || i + 1 == lines.size() || lines[i + 1] != tail)
        return std::nullopt;
      break;
    }
    text += lines[i];
  }
  auto decoded = base64::decode(text);
  if (!decoded)
    return std::nullopt;
  const ByteView bytes = as_bytes(*decoded);
  if (checksum) {
    const auto* c = reinterpret_cast<const std::uint8_t*>(checksum->data());
    const std::uint32_t stated = (std::uint32_t{c[0]} << 16) | (std::uint32_t{c[1]} << 8) | c[2];
    if (crc24(bytes) != stated)
      return std::nullopt;
  }
  return Bytes(bytes.begin(), bytes.end());
}

// Cuts the bytes into packets without copying, in both the old and the new header format. One bad
// header refuses the whole input, while empty input gives an empty list that the caller must test
// for.
std::optional<std::vector<Packet>> split_packets(ByteView bytes) {
  std::vector<Packet> packets;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::uint8_t first = bytes[pos];
    if (!(first & 0x80))
      return std::nullopt;
    std::uint8_t tag = 0;
    std::size_t length = 0;
    std::size_t header = 0;
    const std::size_t left = bytes.size() - pos;
    if (first & 0x40) {
      tag = first & 0x3F;
      if (left < 2)
        return std::nullopt;
      const std::uint8_t l0 = bytes[pos + 1];
      if (l0 < 192) {
        length = l0;
        header = 2;
      } else if (l0 < 224) {
        if (left < 3)
          return std::nullopt;
        // The two-byte form starts where the one-byte form ends: C0 00 means 192, and C1 05 means
        // 256 + 5 + 192 = 453.
        length = ((std::size_t{l0} - 192) << 8) + bytes[pos + 2] + 192;
        header = 3;
      } else if (l0 == 255) {
        if (left < 6)
          return std::nullopt;
        length = be32(&bytes[pos + 2]);
        header = 6;
      } else {
        return std::nullopt; // partial body lengths
      }
    } else {
      tag = (first >> 2) & 0x0F;
      switch (first & 0x03) {
      case 0:
        header = 2;
        if (left < header)
          return std::nullopt;
        length = bytes[pos + 1];
        break;
      case 1:
        header = 3;
        if (left < header)
          return std::nullopt;
        length = be16(&bytes[pos + 1]);
        break;
      case 2:
        header = 5;
        if (left < header)
          return std::nullopt;
        length = be32(&bytes[pos + 1]);
        break;
      default:
        return std::nullopt; // indeterminate length
      }
    }
    // The branches above made sure that left is at least header, so the subtraction can't wrap
    // round.
    if (length > left - header)
      return std::nullopt;
    packets.push_back(Packet{tag, bytes.subspan(pos + header, length)});
    pos += header + length;
  }
  return packets;
}

// Reads one of the signature's two subpacket areas into the same Signature. Only the hashed area
// is covered by the signature, so the times are taken from there alone; the issuer hints are taken
// from either, and a later one replaces an earlier one.
bool read_subpackets(ByteView area, bool hashed, Signature& signature) {
  std::size_t pos = 0;
  while (pos < area.size()) {
    const std::size_t left = area.size() - pos;
    const std::uint8_t l0 = area[pos];
    std::size_t length = 0;
    std::size_t header = 0;
    if (l0 < 192) {
      length = l0;
      header = 1;
    } else if (l0 == 255) {
      if (left < 5)
        return false;
      length = be32(&area[pos + 1]);
      header = 5;
    } else {
      if (left < 2)
        return false;
      // Subpackets use this two-byte form for first bytes up to 254, further than packet headers
      // do, so the two length readers can't be merged as they stand.
      length = ((std::size_t{l0} - 192) << 8) + area[pos + 1] + 192;
      header = 2;
    }
    // The length counts the type byte, so 0 is impossible, and the fixed sizes below are one more
    // than their data: 5 for a four-byte time, 9 for a key id, 22 for a version byte and a
    // fingerprint.
    if (length == 0 || length > left - header)
      return false;
    const std::uint8_t type_byte = area[pos + header];
    const bool critical = type_byte & 0x80;
    const std::uint8_t type = type_byte & 0x7F;
    const ByteView data = area.subspan(pos + header + 1, length - 1);
    if (type == 2 && hashed) {
      // A second creation time is refused rather than chosen between.
      if (length != 5 || signature.creation_time)
        return false;
      signature.creation_time = be32(data.data());
    } else if (type == 3 && hashed) {
      if (length != 5)
        return false;
      signature.expiration = be32(data.data());
    } else if (type == 16) {
      if (length != 9)
        return false;
      std::array<std::uint8_t, 8> id{};
      std::copy(data.begin(), data.end(), id.begin());
      signature.issuer_key_id = id;
    } else if (type == 33) {
      if (length != 22 || data[0] != 4)
        return false;
      std::array<std::uint8_t, 20> fp{};
      std::copy(data.begin() + 1, data.end(), fp.begin());
      signature.issuer_fingerprint = fp;
    } else if (critical) {
      // The top bit marks a subpacket that a reader must understand or else reject the signature;
      // others that are unknown are skipped.
      return false;
    }
    pos += header + length;
  }
  return true;
}

// Puts back the leading zero bytes that the stored number form drops: 31 bytes at width 32 get one
// zero in front. A value wider than the width gives none.
std::optional<Bytes> pad_left(ByteView bytes, std::size_t width) {
  if (bytes.size() > width)
    return std::nullopt;
  Bytes out(width - bytes.size(), 0);
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

// Reads a version 4 signature of type 0, the one over a binary document. With a hashed area of 10
// bytes, the unhashed length stands at 16 and its area starts at 18; if that holds 10 bytes too,
// left16 is at 28 and the numbers start at 30.
std::optional<Signature> read_signature(ByteView body) {
  if (body.size() < 6 || body[0] != 4 || body[1] != 0)
    return std::nullopt;
  Signature sig;
  sig.public_key_algorithm = body[2];
  sig.hash_algorithm = body[3];
  const std::size_t hashed_length = be16(&body[4]);
  if (hashed_length > body.size() - 6)
    return std::nullopt;
  const std::size_t unhashed_at = 6 + hashed_length;
  if (body.size() - unhashed_at < 2)
    return std::nullopt;
  const std::size_t unhashed_length = be16(&body[unhashed_at]);
  // The extra 2 reserves room for left16, which is read below without a further test.
  if (body.size() - unhashed_at - 2 < unhashed_length + 2)
    return std::nullopt;
  const ByteView hashed = body.subspan(6, hashed_length);
  const ByteView unhashed = body.subspan(unhashed_at + 2, unhashed_length);
  // Kept byte for byte from the version through the hashed subpackets, because signed_digest must
  // hash exactly these bytes.
  sig.hashed_part.assign(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(unhashed_at));
  const std::size_t left_at = unhashed_at + 2 + unhashed_length;
  sig.left16 = {body[left_at], body[left_at + 1]};
  if (!read_subpackets(hashed, true, sig) || !read_subpackets(unhashed, false, sig) || !sig.creation_time)
    return std::nullopt;
  // An RSA signature is one number, an EdDSA one is two; verify_rsa and verify_ed25519 check for
  // the same counts.
  std::size_t count = 0;
  if (sig.public_key_algorithm == k_algo_rsa)
    count = 1;
  else if (sig.public_key_algorithm == k_algo_eddsa)
    count = 2;
  else
    return std::nullopt;
  ByteView cursor = body.subspan(left_at + 2);
  for (std::size_t i = 0; i < count; ++i) {
    auto value = read_mpi(cursor);
    if (!value)
      return std::nullopt;
    sig.values.emplace_back(value->begin(), value->end());
  }
  if (!cursor.empty())
    return std::nullopt;
  return sig;
}

} // namespace tov::tools::pgp

namespace tov::tools {

// Takes the time as a parameter, so the result depends on the arguments alone.
bool verify_signature(std::string_view key_block, std::string_view signed_bytes, std::string_view signature,
                      std::uint64_t now) {
  using namespace pgp;
  auto key_bytes = dearmor(key_block, "PUBLIC KEY BLOCK");
  auto sig_bytes = dearmor(signature, "SIGNATURE");
  if (!key_bytes || !sig_bytes)
    return false;
  auto key_packets = split_packets(*key_bytes);
  if (!key_packets || key_packets->empty() || key_packets->front().tag != k_tag_public_key)
    return false;
  std::vector<PublicKey> keys;
  // A key that read_public_key can't read is left out rather than failing the block, so keys of
  // other algorithms may stand beside a usable one.
  for (const Packet& packet : *key_packets)
    if (packet.tag == k_tag_public_key || packet.tag == k_tag_public_subkey)
      if (auto key = read_public_key(packet.body))
        keys.push_back(std::move(*key));
  auto sig_packets = split_packets(*sig_bytes);
  // Exactly one signature is taken; a file with two is refused even if one of them would verify.
  if (!sig_packets || sig_packets->size() != 1 || sig_packets->front().tag != k_tag_signature)
    return false;
  auto sig = read_signature(sig_packets->front().body);
  if (!sig)
    return false;
  const ByteView message = as_bytes(signed_bytes);
  for (const PublicKey& key : keys) {
    if (!key_matches_signature(key, *sig, now))
      continue;
    auto digest = signed_digest(message, *sig);
    // The signature carries the first two bytes of its digest in clear, so a changed document is
    // mostly caught here before the costly key arithmetic. A match proves nothing yet.
    if (!digest || (*digest)[0] != sig->left16[0] || (*digest)[1] != sig->left16[1])
      continue;
    const bool good = std::visit(
        [&](const auto& material) {
          using M = std::decay_t<decltype(material)>;
          if constexpr (std::is_same_v<M, Ed25519Key>)
            return verify_ed25519(material, *digest, *sig);
          else
            return verify_rsa(material, *digest, *sig);
        },
        key.material);
    if (good)
      return true;
  }
  return false;
}

bool verify_signature(std::string_view key_block, std::string_view signed_bytes, std::string_view signature) {
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // A clock set before 1970 gives a negative count, which the cast would turn into a huge time
  // that makes each expiring signature look expired; it counts as 0 instead.
  return verify_signature(key_block, signed_bytes, signature,
                          static_cast<std::uint64_t>(std::max<long long>(now, 0)));
}

} // namespace tov::tools
