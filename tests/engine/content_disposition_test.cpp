// File names from Content-Disposition headers and from addresses.

#include <optional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "base/url.hpp"
#include "base/utf8.hpp"
#include "engine/core/charset.hpp"
#include "engine/download/content_disposition.hpp"
#include "engine/download/naming.hpp"

namespace tov::naming {
namespace {

// Checks how a download gets its file name: from the Content-Disposition header if that yields
// one, otherwise from the last path segment of the address, and as a last resort the word
// "download". Tables of header, address and expected name drive content_disposition_name through
// this order, including the cleaning that turns any found text into one plain file name. Separate
// tests cover the steps beneath it, splitting the header into parameters and converting bytes to
// UTF-8. A final test feeds it random headers and checks properties of the answer instead of exact
// names.
url::Url disposition_address(std::string_view text) {
  auto parsed = url::Url::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return *parsed;
}

// Its last segment decodes to "from address.bin", a name no header in the tables contains. A case
// that expects it therefore proves that the header was given up and the address used.
const std::string k_default_address = "https://example.com/files/from%20address.bin?x=1";

// A header of nullopt means that the server sent none, which is not the same as an empty one.
// Cases that leave out the address get the default above.
struct DispositionCase {
  const char* name;
  std::optional<std::string> header;
  std::string expected;
  std::string address = k_default_address;
};

class ContentDispositionName : public testing::TestWithParam<DispositionCase> {};

TEST_P(ContentDispositionName, ChoosesTheName) {
  const auto& c = GetParam();
  // The optional string is turned into an optional view by hand. The view points into the test
  // parameter, which outlives the call.
  EXPECT_EQ(content_disposition_name(c.header ? std::optional<std::string_view>(*c.header) : std::nullopt,
                                     disposition_address(c.address)),
            c.expected);
}

// Percent escapes in a plain filename are decoded when they give non-ASCII UTF-8: %E4%B8%AD
// becomes one character, while 100%25 and %FF stay as written. Inside quotes a backslash is
// dropped and the next character kept, so a\bc.txt gives abc.txt, and a kept quote turns into an
// underscore. Without quotes backslashes remain and count as path separators, which is why
// C:\temp\x.exe ends as x.exe. A name that ends in a separator has nothing left and becomes
// "download", not the address's name.
INSTANTIATE_TEST_SUITE_P(
    Plain, ContentDispositionName,
    testing::Values(
        DispositionCase{"attachment", "attachment; filename=a.txt", "a.txt"},
        DispositionCase{"quoted", "attachment; filename=\"my file.txt\"", "my file.txt"},
        DispositionCase{"quoted_then_more", "attachment; filename=\"a.txt\" junk; size=3", "a.txt"},
        DispositionCase{"unquoted_trailing_space", "attachment; filename=a.txt   ; x=1", "a.txt"},
        DispositionCase{"name_case_ignored", "attachment; FILENAME=x.bin", "x.bin"},
        DispositionCase{"no_disposition_type", "filename=x.bin; size=3", "x.bin"},
        DispositionCase{"unknown_type_word", "foo; filename=x.bin", "x.bin"},
        DispositionCase{"first_filename_wins", "attachment; filename=a.txt; filename=b.txt", "a.txt"},
        DispositionCase{"percent_utf8", "attachment; filename=%E4%B8%AD.txt", "\xe4\xb8\xad.txt"},
        DispositionCase{"percent_ascii_kept", "attachment; filename=100%25.txt", "100%25.txt"},
        DispositionCase{"percent_not_utf8_kept", "attachment; filename=%FF.txt", "%FF.txt"},
        DispositionCase{"escaped_quote_kept_then_made_safe", "attachment; filename=\"a\\\"b.txt\"",
                        "a_b.txt"},
        DispositionCase{"backslash_before_letter_dropped", "attachment; filename=\"a\\bc.txt\"", "abc.txt"},
        DispositionCase{"backslash_at_the_end", "attachment; filename=\"ab.txt\\", "ab.txt"},
        DispositionCase{"unclosed_quote", "attachment; filename=\"ab.txt", "ab.txt"},
        DispositionCase{"traversal", "attachment; filename=../../etc/passwd", "passwd"},
        DispositionCase{"windows_path", "attachment; filename=C:\\temp\\x.exe", "x.exe"},
        DispositionCase{"ends_with_separator", "attachment; filename=\"dir/\"", "download"},
        DispositionCase{"header_line_break_made_safe", "attachment; filename=\"a\r\nb.txt\"", "a__b.txt"},
        DispositionCase{"device_name", "attachment; filename=nul.txt", "_nul.txt"}),
    [](const auto& info) { return info.param.name; });

// filename* wins over filename wherever it stands. Its value is charset, apostrophe, language,
// apostrophe, text, so further apostrophes belong to the text, as in it's.txt. If it cannot be
// used (UTF-16, broken UTF-8, one apostrophe, empty text), plain filename is tried next and then
// the address. Decoding comes before cleaning: ..%2F..%2Fx.sh first becomes a path and is then cut
// to x.sh. In the other order the encoded slashes would slip through.
INSTANTIATE_TEST_SUITE_P(
    Extended, ContentDispositionName,
    testing::Values(
        DispositionCase{"utf8_after_plain",
                        "attachment; filename=plain.txt; filename*=UTF-8''%E2%82%AC%20rates.txt",
                        "\xe2\x82\xac rates.txt"},
        DispositionCase{"utf8_before_plain", "attachment; filename*=utf-8''%E2%82%AC.txt; filename=plain.txt",
                        "\xe2\x82\xac.txt"},
        DispositionCase{"latin1_with_language", "attachment; filename*=iso-8859-1'en'%A3%20rates",
                        "\xc2\xa3 rates"},
        DispositionCase{"latin1_c1_byte_made_safe", "attachment; filename*=latin1''a%85b", "a_b"},
        DispositionCase{"utf8_quoted", "attachment; filename*=\"UTF-8''a%20b.txt\"", "a b.txt"},
        DispositionCase{"encoded_text_keeps_apostrophes", "attachment; filename*=UTF-8''it's.txt",
                        "it's.txt"},
        DispositionCase{"utf16_falls_back_to_filename", "attachment; filename*=UTF-16''%00a; filename=f.txt",
                        "f.txt"},
        DispositionCase{"utf16_falls_back_to_address", "attachment; filename*=UTF-16''%00a",
                        "from address.bin"},
        DispositionCase{"bad_utf8_falls_back", "attachment; filename*=UTF-8''%FF.txt; filename=f.txt",
                        "f.txt"},
        DispositionCase{"one_apostrophe_falls_back", "attachment; filename*=UTF-8'a.txt; filename=f.txt",
                        "f.txt"},
        DispositionCase{"empty_encoded_falls_back", "attachment; filename*=UTF-8''; filename=f.txt", "f.txt"},
        DispositionCase{"traversal_encoded", "attachment; filename*=UTF-8''..%2F..%2Fx.sh", "x.sh"},
        DispositionCase{"nul_encoded", "attachment; filename*=UTF-8''a%00b", "a_b"}),
    [](const auto& info) { return info.param.name; });

// A filename that is empty or blank counts as absent, quoted or not. Query and fragment never
// reach the name. The segment is decoded before it is cut, so a%2Fb.zip gives b.zip. A %FF in the
// address becomes the replacement character U+FFFD, whereas the same escape in a plain filename is
// left as text.
INSTANTIATE_TEST_SUITE_P(
    Address, ContentDispositionName,
    testing::Values(
        DispositionCase{"no_header", std::nullopt, "a b.zip", "https://example.com/files/a%20b.zip?q=1#f"},
        DispositionCase{"inline_alone", "inline", "a b.zip", "https://example.com/files/a%20b.zip?q=1"},
        DispositionCase{"empty_filename", "attachment; filename=", "from address.bin"},
        DispositionCase{"blank_filename", "attachment; filename=   ", "from address.bin"},
        DispositionCase{"blank_quoted_filename", "attachment; filename=\"  \"", "from address.bin"},
        DispositionCase{"path_ends_in_slash", std::nullopt, "download", "https://example.com/files/"},
        DispositionCase{"root", std::nullopt, "download", "https://example.com"},
        DispositionCase{"opaque_path", std::nullopt, "download", "data:text/plain,hello"},
        DispositionCase{"encoded_slash_in_segment", std::nullopt, "b.zip", "https://example.com/a%2Fb.zip"},
        DispositionCase{"not_utf8_segment", std::nullopt, "\xef\xbf\xbd.zip", "https://example.com/%FF.zip"}),
    [](const auto& info) { return info.param.name; });

TEST(ContentDispositionName, RawLegacyBytesBecomeText) {
  // A server that writes the name in Latin-1 without saying so.
  EXPECT_EQ(content_disposition_name("attachment; filename=\"caf\xe9 cr\xe8me.txt\"",
                                     disposition_address("https://example.com/x")),
            "caf\xc3\xa9 cr\xc3\xa8me.txt");
}

// This step splits and trims but does not judge: names and values come back in header order, with
// no choice between them.
TEST(DispositionParams, ReadsPairsInOrder) {
  using Params = DispositionParams;
  // The semicolon inside quotes belongs to the value and does not end the parameter. Spaces around
  // the equals sign and after the value are dropped, and the leading type word yields no pair.
  EXPECT_EQ(disposition_params("attachment; a=1; b=\"2;3\"; c = 4 "),
            (Params{{"a", "1"}, {"b", "2;3"}, {"c", "4"}}));
  EXPECT_EQ(disposition_params("inline"), Params{});
  // A part without an equals sign and a part with an empty name are skipped, and reading goes on
  // to the next one.
  EXPECT_EQ(disposition_params("x; junk; =v; n=v"), (Params{{"n", "v"}}));
}

// to_utf8 is strict: an unknown charset or a byte that the charset does not allow gives no result,
// not a partly converted text. This is what lets a bad filename* fall back to filename.
TEST(Charset, ConvertsOnlyWhatTheCharsetDefines) {
  EXPECT_EQ(charset::to_utf8("\xa3", "ISO-8859-1"), "\xc2\xa3");
  EXPECT_EQ(charset::to_utf8("\xd6\xd0", "GB18030"), "\xe4\xb8\xad");
  EXPECT_FALSE(charset::to_utf8("abc", "no-such-charset").has_value());
  // 81 is a continuation byte and cannot start a UTF-8 character, so naming UTF-8 as the source
  // still means a check.
  EXPECT_FALSE(charset::to_utf8("\x81", "UTF-8").has_value());
  EXPECT_EQ(charset::text_from_bytes("ok \xe2\x82\xac"), "ok \xe2\x82\xac");
  // Which text these bytes turn into is left open; what callers rely on is that it is valid UTF-8.
  EXPECT_TRUE(utf8::is_valid(charset::text_from_bytes("\xff\xfe\xfd")));
}

// Random headers built from the pieces that steer the parser: nothing
// crashes, and every answer is a safe name.
TEST(ContentDispositionName, RandomHeadersGiveSafeNames) {
  // Whole tokens such as "filename*" and "UTF-8" let random headers get past the first checks,
  // which single random bytes would rarely do. The zero byte needs the count form of std::string,
  // since a "\0" literal would make an empty string. The right-to-left mark E2 80 AE, the device
  // name con and the run of 300 letters aim at the cleaning and the length limit.
  const std::vector<std::string> pieces = {";",
                                           "=",
                                           "\"",
                                           "\\",
                                           "'",
                                           "%",
                                           "%2",
                                           "%E2%82%AC",
                                           "%FF",
                                           " ",
                                           "\t",
                                           "filename",
                                           "filename*",
                                           "FileName",
                                           "UTF-8",
                                           "iso-8859-1",
                                           "attachment",
                                           "../",
                                           "/",
                                           "\\\\",
                                           "a",
                                           "b.txt",
                                           ".",
                                           "con",
                                           "\xe4\xb8\xad",
                                           "\xff",
                                           std::string(1, '\0'),
                                           "\r\n",
                                           "\xe2\x80\xae",
                                           std::string(300, 'x')};
  // A fixed seed, and remainders in place of library distributions, give the same headers on each
  // run and platform, so a failure can be repeated.
  std::mt19937 random(20240611);
  const auto base = disposition_address("https://example.com/d/file.bin");
  for (int round = 0; round < 20000; ++round) {
    std::string header;
    // From 0 to 15 pieces; with 0 the header is present but empty, and the name must come from the
    // address.
    const int count = static_cast<int>(random() % 16);
    for (int i = 0; i < count; ++i) {
      // About one piece in eight is a single byte of any value, so broken UTF-8 and control
      // characters turn up in the middle of otherwise sensible headers.
      if (random() % 8 == 0)
        header += static_cast<char>(random() % 256);
      else
        header += pieces[random() % pieces.size()];
    }
    const std::string name = content_disposition_name(header, base);
    // ASSERT ends the test at the first bad name and prints the header that caused it, instead of
    // repeating the failure over thousands of rounds.
    ASSERT_FALSE(name.empty()) << header;
    ASSERT_TRUE(utf8::is_valid(name)) << header;
    ASSERT_EQ(name.find('/'), std::string::npos) << header;
    ASSERT_EQ(name.find('\0'), std::string::npos) << header;
    // The slash check above does not catch this one: ".." holds no separator, yet joined to a
    // folder it names the parent.
    ASSERT_NE(name, "..");
    // The size is in bytes, not characters, and may pass k_name_limit by one at most.
    ASSERT_LE(name.size(), k_name_limit + 1) << header;
  }
}

} // namespace
} // namespace tov::naming
