// Checksums: the five digests against published vectors, the typed and
// header forms, the JSON form, and digests of files.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json_record.hpp"
#include "base/runtime.hpp"
#include "engine/core/verify.hpp"
#include "support/temp_dir.hpp"

namespace tov::verify {
namespace {

// Holds the in-memory Digest and the file readers to one table of expected values, so hashing from
// memory and hashing from disk must agree. The later tests read a checksum from pasted text, from
// response headers and from JSON, and check which algorithm each reader settles on. The readers
// keep different rules: pasted text and headers must carry as many bytes as the algorithm
// produces, while JSON accepts a one-byte value for Md5. Tables of named cases drive these
// readers, and a case without an algorithm or with an error text expects a refusal.
std::string pattern_mib() {
  std::string data(1u << 20, '\0');
  // The period 251 is prime and divides no power of two, so blocks of 4096 or 65,536 bytes differ
  // from their neighbours. Data that repeated with the block size would hide a block read twice or
  // out of order. Changing this formula invalidates the mib column of k_vectors.
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<char>(i % 251);
  return data;
}

// One row per algorithm: the lower-case hex digests of no bytes, of the three bytes "abc", and of
// pattern_mib().
struct Vector {
  HashAlgo algo;
  std::string empty;
  std::string abc;
  std::string mib;
};

// The memory and file tests both walk this table, so a new row is checked on both paths. The
// expected text must be lower case, because it is compared as a string with what encode_hex
// returns.
const Vector k_vectors[] = {
    {HashAlgo::crc32, "00000000", "352441c2", "ef0e6054"},
    {HashAlgo::md5, "d41d8cd98f00b204e9800998ecf8427e", "900150983cd24fb0d6963f7d28e17f72",
     "8f293a2f6c19b345152f7a49bb4c643c"},
    {HashAlgo::sha1, "da39a3ee5e6b4b0d3255bfef95601890afd80709", "a9993e364706816aba3e25717850c26c9cd0d89d",
     "c2fc4cb20f1301a6b0dd211c19e69a13925dbe40"},
    {HashAlgo::sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
     "631b84027d6b9e52b539c4e8373622d23032dfadc64d60af87339c9037e4f769"},
    {HashAlgo::sha512,
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931b"
     "d47417a8"
     "1a538327af927da3e",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d442"
     "3643ce80"
     "e2a9ac94fa54ca49f",
     "67dad569eefc986a3b2424f5516d5a0284bb53d7b52d75f5ed881a6830a95765ccc82bc48752fb693422579f11dc9a400561ec1"
     "885af9ee"
     "ef703dbbd312d4fd0"},
};

TEST(Digest, PublishedVectorsInOneAndManyPieces) {
  const std::string mib = pattern_mib();
  for (const auto& v : k_vectors) {
    SCOPED_TRACE(std::string(display_name(v.algo)));
    // No update call at all: finishing a fresh Digest must give the algorithm's digest of empty
    // input.
    EXPECT_EQ(encode_hex(Digest(v.algo).finish()), v.empty);
    Digest abc(v.algo);
    abc.update(std::string_view("abc"));
    EXPECT_EQ(encode_hex(abc.finish()), v.abc);
    // Pieces of odd sizes must give the same digest as one update.
    Digest pieces(v.algo);
    // 1,048,576 bytes in steps of 65,537 make 16 pieces: fifteen full ones and a last one of
    // 65,521, which substr shortens by itself. The odd step keeps piece ends off the hash
    // functions' 64- and 128-byte block edges, so bytes left over from one update must carry into
    // the next.
    for (std::size_t at = 0; at < mib.size(); at += 65'537)
      pieces.update(std::string_view(mib).substr(at, 65'537));
    EXPECT_EQ(encode_hex(pieces.finish()), v.mib);
  }
}

// An empty file is a valid input with a digest of its own, not an error. The mebibyte file must
// give the same value as the pieces fed to Digest by hand.
TEST(FileDigest, EmptyFileAndOneMebibyteFile) {
  test::TempDir dir;
  test::write_file(dir / "empty", "");
  test::write_file(dir / "mib", pattern_mib());
  for (const auto& v : k_vectors) {
    SCOPED_TRACE(std::string(display_name(v.algo)));
    auto empty = file_digest(dir / "empty", v.algo);
    ASSERT_TRUE(empty);
    EXPECT_EQ(encode_hex(*empty), v.empty);
    auto mib = file_digest(dir / "mib", v.algo);
    ASSERT_TRUE(mib);
    EXPECT_EQ(encode_hex(*mib), v.mib);
  }
}

// Both failures come back in the result: a file that cannot be opened keeps the system's error
// code, and a stopped token gives an error whose message is "cancelled".
TEST(FileDigest, OpenErrorAndStopComeBack) {
  test::TempDir dir;
  auto missing = file_digest(dir / "missing", HashAlgo::md5);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code(), ENOENT);

  test::write_file(dir / "mib", pattern_mib());
  CancelToken stop;
  // The token is stopped before the call, so the outcome does not depend on how fast the file is
  // read.
  stop.stop();
  auto stopped = file_digest(dir / "mib", HashAlgo::sha256, &stop);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().message(), "cancelled");
}

TEST(FileDigest, RunsOnTheBlockingPool) {
  test::TempDir dir;
  test::write_file(dir / "abc", "abc");
  auto runtime = Runtime::create();
  ASSERT_TRUE(runtime);
  auto result = (*runtime)->block_on(digest_file(dir / "abc", HashAlgo::sha1, CancelToken{}));
  // Three layers are unwrapped in order: whether block_on delivered a result, whether the digest
  // ran to its end uncancelled, and whether the file could be read. The && stops at the first
  // empty layer, so no deeper one is dereferenced too early.
  ASSERT_TRUE(result && *result && **result);
  EXPECT_EQ(encode_hex(***result), "a9993e364706816aba3e25717850c26c9cd0d89d");

  CancelToken stopped;
  stopped.stop();
  auto cancelled = (*runtime)->block_on(digest_file(dir / "abc", HashAlgo::sha1, stopped));
  ASSERT_TRUE(cancelled);
  // Here a stop is an empty middle layer, unlike file_digest, which reports it as an error.
  // Callers of digest_file must test that layer before they look for a file error.
  EXPECT_FALSE(*cancelled);
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores
// and must be unique within its suite.
struct ParseCase {
  const char* name;
  std::string text;
  std::optional<HashAlgo> algo; // none: no result
};

class ParseChecksum : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseChecksum, ReadsWhatUsersPaste) {
  auto parsed = parse_checksum(GetParam().text);
  if (!GetParam().algo) {
    EXPECT_FALSE(parsed);
    return;
  }
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->algo, *GetParam().algo);
  // The value holds decoded bytes, not hex digits: 64 digits of SHA-256 become 32 bytes.
  EXPECT_EQ(parsed->value.size(), digest_length(*GetParam().algo));
}

// The digests of "abc" again, as 64 and 32 hex digits; the text, header and JSON cases below build
// their inputs or expected values from them.
const std::string k_sha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string k_md5 = "900150983cd24fb0d6963f7d28e17f72";

// Without a name the digit count picks the algorithm: 8 digits are 4 bytes, so crc32, and 64
// digits are sha256 even with a file name after them. Ten digits fit none. A given name is
// binding: "sha256=" before 32 digits is refused, not taken as md5. Space around the whole text is
// dropped, Unicode spaces included, but a space before the separator is not accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseChecksum,
    testing::Values(ParseCase{"empty", "", std::nullopt}, ParseCase{"spaces", "   ", std::nullopt},
                    ParseCase{"name_and_nothing", "sha256:", std::nullopt},
                    ParseCase{"named_with_dash_and_equals", "SHA-256=" + k_sha256, HashAlgo::sha256},
                    ParseCase{"name_fixes_the_length", "sha256=" + k_md5, std::nullopt},
                    ParseCase{"checksum_list_line", k_sha256 + "  file.iso", HashAlgo::sha256},
                    ParseCase{"eight_digits_are_crc32", "352441C2", HashAlgo::crc32},
                    ParseCase{"space_before_separator", "md5 :" + k_md5, std::nullopt},
                    ParseCase{"upper_case_hex", "md5:900150983CD24FB0D6963F7D28E17F72", HashAlgo::md5},
                    ParseCase{"unknown_name", "sha3:" + k_sha256, std::nullopt},
                    ParseCase{"odd_length", "abc", std::nullopt},
                    ParseCase{"not_hex", "zz0150983cd24fb0d6963f7d28e17f72", std::nullopt},
                    ParseCase{"surrounding_unicode_space",
                              "\u00a0sha1:a9993e364706816aba3e25717850c26c9cd0d89d\u3000", HashAlgo::sha1},
                    ParseCase{"length_of_no_algorithm", "0011223344", std::nullopt}),
    [](const auto& info) { return info.param.name; });

// hash_text must write a form that parse_checksum accepts, so a stored checksum survives the round
// trip. The dash and the capitals of the input are lost on the way, the bytes are not.
TEST(HashText, LowerCaseWithoutDashAndReadsBack) {
  Hash hash = *parse_checksum("SHA-1:A9993E364706816ABA3E25717850C26C9CD0D89D");
  EXPECT_EQ(hash_text(hash), "sha1:a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(parse_checksum(hash_text(hash)), hash);
}

// The order of the headers matters, since a later value can replace an earlier one of the same
// strength.
struct HeaderCase {
  const char* name;
  std::vector<HeaderPair> headers;
  std::optional<HashAlgo> algo;
  std::string hex; // the expected value when found
};

class DigestFromHeaders : public testing::TestWithParam<HeaderCase> {};

TEST_P(DigestFromHeaders, KeepsTheStrongest) {
  auto found = digest_from_headers(GetParam().headers);
  if (!GetParam().algo) {
    EXPECT_FALSE(found);
    return;
  }
  ASSERT_TRUE(found);
  EXPECT_EQ(found->algo, *GetParam().algo);
  // Headers carry base64 and the table carries hex, so the decoded bytes are compared as hex.
  EXPECT_EQ(encode_hex(found->value), GetParam().hex);
}

// Base64 of the raw digest bytes, not of their hex text: 32 bytes give 44 characters and 16 bytes
// give 24, padding included.
const std::string k_b64_sha256_abc = "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=";
const std::string k_b64_sha256_empty = "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=";
const std::string k_b64_md5_abc = "kAFQmDzST7DWlj99KOF/cg==";
const std::string k_hex_sha256_empty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// SHA-256 wins over MD5 though MD5 stands first, and between two SHA-256 values the later one
// stays. An entry that cannot be used is passed over without an error: crc32c is not the crc32
// known here, and 16 bytes under the name sha-256 have the wrong length. In the goog case the md5
// after the crc32c is still found.
INSTANTIATE_TEST_SUITE_P(
    Cases, DigestFromHeaders,
    testing::Values(
        HeaderCase{"digest_sha256_beats_md5",
                   {{"Digest", "md5=" + k_b64_md5_abc + ", SHA-256=" + k_b64_sha256_abc}},
                   HashAlgo::sha256,
                   k_sha256},
        HeaderCase{"digest_md5_alone", {{"digest", "md5=" + k_b64_md5_abc}}, HashAlgo::md5, k_md5},
        HeaderCase{"later_of_equals_wins",
                   {{"digest", "sha-256=" + k_b64_sha256_abc}, {"digest", "sha-256=" + k_b64_sha256_empty}},
                   HashAlgo::sha256,
                   k_hex_sha256_empty},
        HeaderCase{"repr_digest_between_colons",
                   {{"Repr-Digest", "sha-256=:" + k_b64_sha256_abc + ":"}},
                   HashAlgo::sha256,
                   k_sha256},
        HeaderCase{"goog_crc32c_and_md5",
                   {{"x-goog-hash", "crc32c=n03x6A==, md5=" + k_b64_md5_abc}},
                   HashAlgo::md5,
                   k_md5},
        HeaderCase{"goog_crc32c_alone", {{"x-goog-hash", "crc32c=n03x6A=="}}, std::nullopt, ""},
        HeaderCase{"wrong_length_skipped", {{"digest", "sha-256=" + k_b64_md5_abc}}, std::nullopt, ""},
        HeaderCase{"byte_above_7e_skips_the_value",
                   {{"digest", "sha-256=" + k_b64_sha256_abc + "\x80"}},
                   std::nullopt,
                   ""},
        HeaderCase{"content_md5", {{"Content-MD5", " " + k_b64_md5_abc + " "}}, HashAlgo::md5, k_md5},
        HeaderCase{"bad_base64", {{"digest", "sha-256=ungWv48Bz+pBQUDe!!!!"}}, std::nullopt, ""},
        HeaderCase{"no_headers", {}, std::nullopt, ""}),
    [](const auto& info) { return info.param.name; });

TEST(HashJson, WrittenAsNameAndLowerHex) {
  Hash hash{HashAlgo::sha256, *decode_hex(k_sha256)};
  auto text = json::write(hash, json::Style::compact);
  ASSERT_TRUE(text);
  // The first raw string ends with the quote that opens the value, and the last literal closes it.
  // JSON spells the algorithm "Sha256", while hash_text writes lower-case names.
  EXPECT_EQ(*text, R"({"algo":"Sha256","value":")" + k_sha256 + "\"}");
}

// error_part is a fragment looked for inside the message, so the reader may add a position or
// other context around it.
struct JsonCase {
  const char* name;
  std::string text;
  std::string error_part; // empty: reads
};

class HashJsonRead : public testing::TestWithParam<JsonCase> {};

TEST_P(HashJsonRead, AcceptsTheWrittenFormsOnly) {
  auto read = json::read<Hash>(GetParam().text);
  if (GetParam().error_part.empty()) {
    ASSERT_TRUE(read) << read.error().message();
    // Each case that reads must name Md5, because the algorithm is fixed here and the value is not
    // compared.
    EXPECT_EQ(read->algo, HashAlgo::md5);
  } else {
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().message().find(GetParam().error_part), std::string::npos)
        << read.error().message();
  }
}

// Field order is free, and a hash may also come as an array or with its algorithm as an object
// holding null. A repeated field is refused even when both copies agree. The value "ab" is one
// byte where MD5 has 16, and it still reads: the length is not checked here, only that the digits
// are hex and even in number.
INSTANTIATE_TEST_SUITE_P(
    Cases, HashJsonRead,
    testing::Values(JsonCase{"value_before_algo", R"({"value":"AB","algo":"Md5"})", ""},
                    JsonCase{"array_form", R"(["Md5","ab"])", ""},
                    JsonCase{"unit_variant_object", R"({"algo":{"Md5":null},"value":"ab"})", ""},
                    JsonCase{"lower_case_name", R"({"algo":"crc32","value":"ab"})", "unknown variant"},
                    JsonCase{"odd_length", R"({"algo":"Md5","value":"a"})", "an even number of hex digits"},
                    JsonCase{"non_hex", R"({"algo":"Md5","value":"zz"})", "hex"},
                    JsonCase{"duplicate", R"({"algo":"Md5","algo":"Md5","value":"ab"})",
                             "duplicate field `algo`"},
                    JsonCase{"missing_value", R"({"algo":"Md5"})", "missing field `value`"}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace tov::verify
