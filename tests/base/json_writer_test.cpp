/*
 * Checks the text a JSON writer produces and how it reports text it cannot write. Numbers are
 * compared with fixed strings and then read back bit for bit, while one sample document is written
 * in both styles and compared whole. The calls follow the nesting of the output: begin, key and
 * value, end, and last finish on the moved writer, which gives either the text or an error. Bad
 * UTF-8 does not interrupt the calls, so the failure tests close their arrays and objects as usual
 * and look at the result of finish.
 */
#include "base/json_writer.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace tov::json {
namespace {

// The text serves twice: it is the expected output, and for finite values also the input that is
// read back.
struct FloatCase {
  double value;
  std::string_view text;
};

class JsonFloats : public testing::TestWithParam<FloatCase> {};

TEST_P(JsonFloats, ShortestTextThatReadsBack) {
  const auto& [value, text] = GetParam();
  EXPECT_EQ(format_double(value), text);
  // NaN and the infinities have no JSON number and are written as null, so there is no number to
  // read back.
  if (std::isfinite(value)) {
    double back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    // Compares bits because 0.0 == -0.0 holds for doubles, and a lost minus sign would go
    // unnoticed.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value)) << text;
  }
}

// The values sit on both sides of each change of notation: 1e15 has 16 digits before the point and
// stays plain, 1e16 would need 17 and gets an exponent. Whole numbers in plain form keep a ".0".
// 0.30000000000000004 needs all 17 significant digits, since 0.3 reads back as a neighbouring
// double.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonFloats,
    testing::Values(FloatCase{150.0, "150.0"}, FloatCase{0.1, "0.1"}, FloatCase{1e20, "1e20"},
                    FloatCase{-0.0, "-0.0"}, FloatCase{0.0, "0.0"}, FloatCase{1.5e-7, "1.5e-7"},
                    FloatCase{-2.5, "-2.5"}, FloatCase{0.30000000000000004, "0.30000000000000004"},
                    FloatCase{123456.789, "123456.789"},
                    // Plain decimal up to 16 digits before the point.
                    FloatCase{1e15, "1000000000000000.0"},
                    FloatCase{9007199254740992.0, "9007199254740992.0"}, FloatCase{1e16, "1e16"},
                    FloatCase{1.2345e17, "1.2345e17"},
                    // ... and down to 1e-5.
                    FloatCase{1e-5, "0.00001"}, FloatCase{2.5e-5, "0.000025"}, FloatCase{1e-6, "1e-6"},
                    FloatCase{std::numeric_limits<double>::max(), "1.7976931348623157e308"},
                    FloatCase{std::numeric_limits<double>::denorm_min(), "5e-324"},
                    FloatCase{std::numeric_limits<double>::quiet_NaN(), "null"},
                    FloatCase{-std::numeric_limits<double>::infinity(), "null"}));

// Writes the same document in the given style, so that the two layout tests differ in white space
// alone. It holds nested and empty containers, each kind of scalar but a float, and both ends of
// the integer range. A failed finish would throw from value() and fail the calling test.
std::string written(Style style) {
  Writer w(style);
  w.begin_object();
  w.key("name");
  w.string("x");
  w.key("list");
  w.begin_array();
  w.integer(1);
  w.integer(-2);
  // An element of an array takes no key, even when it is an object; the keys start again inside
  // it.
  w.begin_object();
  w.key("deep");
  w.begin_array();
  w.end_array();
  w.end_object();
  w.end_array();
  w.key("empty");
  w.begin_object();
  w.end_object();
  w.key("none");
  w.null();
  w.key("yes");
  w.boolean(true);
  w.key("big");
  // This value lies above the int64 range, so integer must keep unsigned arguments unsigned; as a
  // signed number it would come out as -1.
  w.integer(std::numeric_limits<std::uint64_t>::max());
  w.key("small");
  // The lowest int64 has no positive counterpart in its own type, so a writer that simply negates
  // it before printing the digits would overflow.
  w.integer(std::numeric_limits<std::int64_t>::min());
  w.end_object();
  return std::move(w).finish().value();
}

// Indentation is two spaces a level. Empty arrays and objects stay closed on one line, and no line
// break follows the last brace.
TEST(JsonWriter, PrettyFormIndentsEachEntryOnItsOwnLine) {
  EXPECT_EQ(written(Style::pretty), R"({
  "name": "x",
  "list": [
    1,
    -2,
    {
      "deep": []
    }
  ],
  "empty": {},
  "none": null,
  "yes": true,
  "big": 18446744073709551615,
  "small": -9223372036854775808
})");
}

TEST(JsonWriter, CompactFormHasNoWhiteSpace) {
  EXPECT_EQ(written(Style::compact),
            R"({"name":"x","list":[1,-2,{"deep":[]}],"empty":{},"none":null,"yes":true,)"
            R"("big":18446744073709551615,"small":-9223372036854775808})");
}

// A single value is a complete document: finish accepts it without an enclosing array or object.
TEST(JsonWriter, ScalarsAtTheTopStandAlone) {
  Writer w;
  w.string("a");
  EXPECT_EQ(std::move(w).finish().value(), "\"a\"");
}

TEST(JsonWriter, EscapesOnlyWhatJsonRequires) {
  std::string every_control;
  // Appends char by char because the first one is NUL, which would end a C string literal.
  for (char c = 0; c < 0x20; ++c)
    every_control += c;
  Writer w(Style::compact);
  w.begin_array();
  w.string(every_control);
  // The slash, DEL and the two-byte and four-byte UTF-8 sequences must pass through unchanged;
  // just the quote and the backslash gain a backslash here.
  w.string("quote \" backslash \\ slash / del \x7F \xC3\xA9 \xF0\x9F\x98\x80");
  w.end_array();
  EXPECT_EQ(
      std::move(w).finish().value(),
      R"(["\u0000\u0001\u0002\u0003\u0004\u0005\u0006\u0007\b\t\n\u000b\f\r\u000e\u000f)"
      R"(\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001a\u001b\u001c\u001d\u001e\u001f",)"
      "\"quote \\\" backslash \\\\ slash / del \x7F \xC3\xA9 \xF0\x9F\x98\x80\"]");
}

struct Utf8Case {
  std::string_view name;
  std::string_view text;
  bool valid;
  // GoogleTest finds this function by argument-dependent lookup and prints the raw text in place
  // of the bytes of the struct.
  friend void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.text; }
};

class JsonUtf8 : public testing::TestWithParam<Utf8Case> {};

TEST_P(JsonUtf8, OnlyValidUtf8IsWritten) {
  const auto& c = GetParam();
  EXPECT_EQ(is_valid_utf8(c.text), c.valid);
  Writer w;
  w.begin_object();
  w.key("dest");
  // The second argument is the message that finish reports if this text is not valid UTF-8.
  w.string(c.text, k_invalid_path);
  w.end_object();
  auto result = std::move(w).finish();
  if (c.valid) {
    EXPECT_TRUE(result);
  } else {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "path contains invalid UTF-8 characters");
  }
}

// The pairs mark the limits of UTF-8: F4 8F BF BF is U+10FFFF, the last code point, and F4 90 80
// 80 would be the one after it. C0 AF spells "/" in two bytes instead of one, ED A0 80 is the
// surrogate U+D800, and E2 82 lacks the third byte of the euro sign.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonUtf8,
    testing::Values(
        Utf8Case{"ascii", "/home/a b", true}, Utf8Case{"two_bytes", "caf\xC3\xA9", true},
        Utf8Case{"three_bytes", "\xE2\x82\xAC", true}, Utf8Case{"four_bytes", "\xF4\x8F\xBF\xBF", true},
        Utf8Case{"lone_continuation", "a\x80", false}, Utf8Case{"overlong_slash", "\xC0\xAF", false},
        Utf8Case{"overlong_three", "\xE0\x80\xAF", false}, Utf8Case{"surrogate", "\xED\xA0\x80", false},
        Utf8Case{"past_last_code_point", "\xF4\x90\x80\x80", false}, Utf8Case{"cut_short", "\xE2\x82", false},
        Utf8Case{"latin1", "caf\xE9", false}),
    [](const testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });

TEST(JsonWriter, TheFirstFailureIsTheOneReported) {
  Writer w;
  w.begin_array();
  w.string("\xFF", "first");
  w.string("\xFF", "second");
  w.end_array();
  auto result = std::move(w).finish();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "first");
  // A write error has no place in an input text, so its position stays empty.
  EXPECT_FALSE(result.error().position());
}

TEST(JsonWriter, KeysMustBeUtf8Too) {
  Writer w;
  w.begin_object();
  w.key("\xFF");
  w.null();
  w.end_object();
  auto result = std::move(w).finish();
  ASSERT_FALSE(result);
  // No message is passed with the key, so the default one is reported.
  EXPECT_EQ(result.error().message(), k_invalid_text);
}

} // namespace
} // namespace tov::json
