// Detached signatures made by GnuPG, checked by the program's own verifier.

#include "tools/openpgp.hpp"

#include <chrono>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "base/ascii.hpp"
#include "support/env_guard.hpp"
#include "tools/gpg_signer.hpp"
#include "tools/release_sources.hpp"

namespace tov::tools {
namespace {

// Signs a fixed one-line list with keys generated for the run and checks which results
// `verify_signature` accepts, then edits packets, armour and key bodies by hand to reach refusals
// GnuPG wouldn't produce itself. The fixture fills its GnuPG home and four fingerprints once, and
// its tests share them; `verify` exports the public key anew at each call. Verification time is an
// argument, so expiry is tested without waiting. The two tests outside the fixture need no GnuPG
// home: one reads bytes written here, the other the built-in key.
const std::string k_list = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef  yt-dlp\n";

// The view borrows `text`, so the string must outlive every use of the view; a temporary lasts
// only to the end of the full expression.
pgp::ByteView bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The body of the only packet of a binary signature.
std::string signature_body(const std::string& binary) {
  auto packets = pgp::split_packets(bytes_of(binary));
  EXPECT_TRUE(packets && packets->size() == 1);
  return std::string(reinterpret_cast<const char*>(packets->front().body.data()),
                     packets->front().body.size());
}

// A new-format packet of tag 2 around a body.
std::string signature_packet(const std::string& body) {
  // 0xC2 is 1100 0010: the top bit marks a packet, the next the new format, and the low six bits
  // hold tag 2.
  std::string out{static_cast<char>(0xC2)};
  if (body.size() < 192) {
    out += static_cast<char>(body.size());
  } else {
    // Two length octets cover 192 to 8383 bytes, so a body must not be longer. For 500 bytes, n is
    // 308, written as 193 and 52, which reads back as (193 - 192) * 256 + 52 + 192 = 500.
    const std::size_t n = body.size() - 192;
    out += static_cast<char>(192 + (n >> 8));
    out += static_cast<char>(n & 0xFF);
  }
  return out + body;
}

// GoogleTest builds a new fixture object for each test, so the keys are static to last through the
// suite.
class Verifier : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    home_ = std::make_unique<test::GpgHome>();
    ed_fpr_ = home_->make_key("Ed Signer <ed@example.com>", "ed25519");
    rsa_fpr_ = home_->make_key("Rsa Signer <rsa@example.com>", "rsa2048");
    // The subkey is attached to the RSA primary, whose fingerprint must therefore be known first.
    sub_fpr_ = home_->add_subkey(rsa_fpr_, "rsa2048");
    other_fpr_ = home_->make_key("Someone Else <else@example.com>", "ed25519");
  }
  static void TearDownTestSuite() { home_.reset(); }

  static bool verify(const std::string& key_user, const std::string& content, const std::string& signature,
                     std::uint64_t now) {
    return verify_signature(home_->public_key(key_user), content, signature, now);
  }
  static std::uint64_t now() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
  }

  static inline std::unique_ptr<test::GpgHome> home_;
  static inline std::string ed_fpr_, rsa_fpr_, sub_fpr_, other_fpr_;
};

TEST_F(Verifier, AcceptsGoodSignaturesInEveryFormTheyCome) {
  struct Case {
    const char* label;
    std::string key;
    // `key` names the exported block and `signer` the key that signs. A trailing "!" makes GnuPG
    // use exactly that key; without it, it may pick a signing subkey of the primary instead.
    std::string signer;
    std::vector<std::string> extra;
  } cases[] = {
      {"Ed25519", ed_fpr_, ed_fpr_, {}},
      {"Ed25519 SHA-512", ed_fpr_, ed_fpr_, {"--digest-algo", "SHA512"}},
      {"RSA primary", rsa_fpr_, rsa_fpr_ + "!", {}},
      {"RSA subkey", rsa_fpr_, sub_fpr_ + "!", {}},
      {"RSA SHA-512", rsa_fpr_, sub_fpr_ + "!", {"--digest-algo", "SHA512"}},
      {"non-critical notation", ed_fpr_, ed_fpr_, {"--sig-notation", "note@example.com=x"}},
  };
  for (const Case& c : cases) {
    for (bool armour : {true, false}) {
      const std::string sig = home_->sign(c.signer, k_list, armour, c.extra);
      EXPECT_TRUE(verify(c.key, k_list, sig, now())) << c.label << (armour ? " armoured" : " binary");
      std::string changed = k_list;
      // Turns the '3' into '2', so the list keeps its length and is still well-formed hex; only
      // the digest can give the change away.
      changed[3] ^= 1;
      EXPECT_FALSE(verify(c.key, changed, sig, now())) << c.label << ": one byte of the list changed";
    }
  }
  // A binary key block reads like its armoured form.
  const std::string sig = home_->sign(ed_fpr_, k_list, false);
  EXPECT_TRUE(verify_signature(home_->public_key(ed_fpr_, false), k_list, sig, now()));
}

TEST_F(Verifier, RefusesSignaturesItMustNotTrust) {
  struct Case {
    const char* label;
    std::string key;
    std::string signer;
    std::vector<std::string> extra;
    // The moment the signature is judged at. The expired case looks two days (172800 seconds)
    // ahead, past a lifetime of one.
    std::uint64_t at;
  } cases[] = {
      {"another key's", ed_fpr_, other_fpr_, {}, now()},
      {"SHA-1", ed_fpr_, ed_fpr_, {"--digest-algo", "SHA1"}, now()},
      {"canonical text", ed_fpr_, ed_fpr_, {"--textmode"}, now()},
      {"critical notation", ed_fpr_, ed_fpr_, {"--sig-notation", "!crit@example.com=x"}, now()},
      {"expired", ed_fpr_, ed_fpr_, {"--default-sig-expire", "1d"}, now() + 2 * 86400},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(verify(c.key, k_list, home_->sign(c.signer, k_list, true, c.extra), c.at)) << c.label;

  const std::string expiring = home_->sign(ed_fpr_, k_list, true, {"--default-sig-expire", "1d"});
  // The counterpart of the expired case: the same option verifies today, so the refusal there
  // comes from the time and not from the expiration subpacket being present.
  EXPECT_TRUE(verify(ed_fpr_, k_list, expiring, now())) << "before its expiry";
  // The `ull` keeps the product, 3153600000, from overflowing an int. Added to the present time it
  // also passes 32 bits, so a narrowed time would show up here.
  EXPECT_TRUE(verify(ed_fpr_, k_list, home_->sign(ed_fpr_, k_list, true), now() + 100ull * 365 * 86400))
      << "no expiration never expires";
}

TEST_F(Verifier, RefusesASignatureNamingAnotherIssuerEvenWhenItsValueVerifies) {
  // Issuer subpackets in the unhashed area are not covered by the digest.
  const std::string body = signature_body(home_->sign(ed_fpr_, k_list, false));
  // A version 4 body has four single octets, then a two-octet count of hashed subpacket bytes,
  // which start at offset 6. The casts matter where char is signed: a byte of 0x80 or more would
  // sign-extend and spoil the OR.
  const std::size_t hashed = (static_cast<std::uint8_t>(body[4]) << 8) | static_cast<std::uint8_t>(body[5]);
  const std::size_t unhashed_at = 6 + hashed;
  const std::size_t unhashed =
      (static_cast<std::uint8_t>(body[unhashed_at]) << 8) | static_cast<std::uint8_t>(body[unhashed_at + 1]);
  std::string area = body.substr(unhashed_at + 2, unhashed);
  // Length 9 (the type octet and eight of key ID) followed by type 16, the issuer.
  const std::size_t issuer = area.find("\x09\x10");
  ASSERT_NE(issuer, std::string::npos) << "gpg writes the issuer key ID unhashed";
  std::string changed = body;
  // Offset 9 from the length octet is the last byte of the key ID. The signed digest doesn't cover
  // it, so the signature value still fits and only the issuer comparison can refuse.
  changed[unhashed_at + 2 + issuer + 9] ^= 0x55;
  EXPECT_FALSE(verify(ed_fpr_, k_list, signature_packet(changed), now()));
  // Shows that the refusals here come from the edited byte and not from the header
  // `signature_packet` writes.
  EXPECT_TRUE(verify(ed_fpr_, k_list, signature_packet(body), now())) << "the packet rebuilt unchanged";

  std::string version3 = body;
  version3[0] = 3;
  EXPECT_FALSE(verify(ed_fpr_, k_list, signature_packet(version3), now()));
}

TEST_F(Verifier, ArmourHeadersLineEndsAndChecksums) {
  const std::string sig = home_->sign(ed_fpr_, k_list, true);
  EXPECT_TRUE(verify(ed_fpr_, k_list, sig, now()));

  std::string crlf;
  for (char c : sig)
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(verify(ed_fpr_, k_list, crlf, now())) << "CR LF line ends";

  std::string with_comment = sig;
  // Goes right behind the BEGIN line, ahead of the blank line that ends the armour headers.
  with_comment.insert(with_comment.find('\n') + 1, "Comment: made for a test\n");
  EXPECT_TRUE(verify(ed_fpr_, k_list, with_comment, now())) << "an armour header";

  const std::size_t crc = sig.rfind("\n=");
  ASSERT_NE(crc, std::string::npos);
  std::string no_checksum = sig;
  // `crc` is the line feed before the '=', so this removes the checksum line with its own line
  // feed and leaves the END line in place.
  no_checksum.erase(crc + 1, sig.find('\n', crc + 1) - crc);
  EXPECT_TRUE(verify(ed_fpr_, k_list, no_checksum, now())) << "no checksum line";

  std::string bad_checksum = sig;
  // The first checksum character after the '='. Swapping in 'A' or 'B' always changes it yet stays
  // within base64, so the line still decodes, to another value.
  bad_checksum[crc + 2] = bad_checksum[crc + 2] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(verify(ed_fpr_, k_list, bad_checksum, now())) << "a wrong checksum line";

  for (const char* junk : {"", "-----BEGIN PGP SIGNATURE-----\n", "not armour at all", "\x88\x01"})
    EXPECT_FALSE(verify(ed_fpr_, k_list, junk, now())) << junk;
  EXPECT_FALSE(verify_signature("", k_list, sig, now()));
}

TEST(PublicKeyReader, RefusesMalformedBodies) {
  // An Ed25519 body: version, time, algorithm, OID, point MPI (263 bits).
  std::string ed =
      std::string("\x04\x00\x00\x00\x01\x16\x09\x2B\x06\x01\x04\x01\xDA\x47\x0F\x01\x01\x07\x40", 19) +
      std::string(32, '\x11');
  // The unedited body must read, or the refusals below would prove nothing. Its 263 bits take 33
  // bytes: the 0x40 prefix and 32 of point.
  ASSERT_TRUE(pgp::read_public_key(bytes_of(ed)));
  std::string v3 = ed;
  v3[0] = 3;
  std::string other_curve = ed;
  // Byte 15 is the last of the curve's OID, which spans bytes 7 to 15.
  other_curve[15] = 0x02;
  std::string no_prefix = ed;
  // 0x41 has as many significant bits as 0x40, so the MPI stays well-formed and only the point
  // prefix is wrong.
  no_prefix[18] = 0x41;
  std::string extra = ed + "x";
  for (const std::string& bad : {v3, other_curve, no_prefix, extra, ed.substr(0, 20)})
    EXPECT_FALSE(pgp::read_public_key(bytes_of(bad)));

  // An MPI is a two-octet bit count and just enough bytes, whose top set bit must match the count.
  // Nine bits need two bytes: 01 00 fits, 00 80 has only eight. Zero bits need no bytes, and
  // sixteen with one byte present is cut short.
  struct Mpi {
    std::string bytes;
    bool ok;
  } mpis[] = {{std::string("\x00\x01\x01", 3), true},  {std::string("\x00\x09\x01\x00", 4), true},
              {std::string("\x00\x02\x01", 3), false}, {std::string("\x00\x09\x00\x80", 4), false},
              {std::string("\x00\x00", 2), true},      {std::string("\x00\x10\x80", 3), false}};
  for (const Mpi& m : mpis) {
    pgp::ByteView cursor = bytes_of(m.bytes);
    EXPECT_EQ(pgp::read_mpi(cursor).has_value(), m.ok);
  }
}

TEST_F(Verifier, FingerprintsMatchGnuPG) {
  auto key = pgp::dearmor(home_->public_key(rsa_fpr_), "PUBLIC KEY BLOCK");
  ASSERT_TRUE(key);
  auto packets = pgp::split_packets(*key);
  ASSERT_TRUE(packets);
  std::vector<std::string> fingerprints;
  for (const auto& packet : *packets)
    if (packet.tag == 6 || packet.tag == 14)
      if (auto read = pgp::read_public_key(packet.body))
        fingerprints.push_back(ascii::encode_hex(read->fingerprint));
  // GnuPG prints fingerprints in capitals while `encode_hex` gives lower case.
  std::string want_primary = rsa_fpr_, want_sub = sub_fpr_;
  for (auto* s : {&want_primary, &want_sub})
    for (char& c : *s)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Comparing whole vectors also fixes the order, primary before subkey, and fails if either key
  // couldn't be read.
  EXPECT_EQ(fingerprints, (std::vector<std::string>{want_primary, want_sub}));
}

// yt-dlp's list is checked under its publisher's published key: one RSA key
// of 4096 bits whose fingerprint is the one the publisher states.
TEST(BuiltInKeys, YtdlpKeyIsThePublishersRsaKey) {
  // Set before `release_source` is asked and held to the end, so the final
  // `verify_ytdlp_signature` runs under it too.
  const tov::test::EnvGuard no_fake_key("TOV_TOOLS_FAKE_KEY", nullptr);
  const std::string block = release_source(Helper::ytdlp).key;
  ASSERT_EQ(block.size(), 1676u);
  auto key = pgp::dearmor(block, "PUBLIC KEY BLOCK");
  ASSERT_TRUE(key) << "the armour and its checksum read";
  auto packets = pgp::split_packets(*key);
  ASSERT_TRUE(packets);
  std::vector<pgp::PublicKey> keys;
  for (const auto& packet : *packets)
    if (packet.tag == 6 || packet.tag == 14)
      if (auto read = pgp::read_public_key(packet.body))
        keys.push_back(std::move(*read));
  // Subkeys are collected as well, so a second readable key of either kind would fail here.
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(ascii::encode_hex(keys[0].fingerprint), "ac0cbbe6848d6a873464af4e57cf65933b5a7581");
  const auto* rsa = std::get_if<pgp::RsaKey>(&keys[0].material);
  ASSERT_TRUE(rsa);
  EXPECT_EQ(rsa->modulus.size(), 512u) << "4096 bits";
  EXPECT_FALSE(verify_ytdlp_signature(k_list, "not a signature"));
}

} // namespace
} // namespace tov::tools
