/*
 * Checks what the JSON reader reports for broken text and for values of the wrong type, down to
 * the exact wording and position. Tape::parse turns the text into tokens without returning an
 * error itself, and a Reader built on the tape walks them in order, so a fault in the text shows
 * up as a failed result of whichever Reader call reaches it. Tests on the tape and on values that
 * are skipped call these directly. The message tests at the end go through read<T>, which takes
 * the whole text and gives a value or an error.
 */
#include "base/json_reader.hpp"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "base/json_record.hpp"

namespace tov::json {
namespace {

// Reads any JSON value, keeping only whether it was well formed.
std::string outcome(std::string_view text) {
  // No check is possible here: parse gives back a tape even for broken text, and the fault comes
  // out of the calls below.
  Tape tape = Tape::parse(text);
  Reader reader(tape);
  if (auto skipped = reader.skip_value(); !skipped)
    return skipped.error().message();
  // Without this check, a whole value followed by more text, as in "[1] []", could pass for well
  // formed.
  if (auto done = reader.finish(); !done)
    return done.error().message();
  return "ok";
}

// The text owns its characters because some cases are built at run time by nested(); a view of
// such a temporary would dangle before the test runs. The name can stay a view because the cases
// give it string literals.
struct TextCase {
  std::string_view name;
  std::string text;
  std::string expected;
  // GoogleTest finds this function through the argument's type and shows the JSON text of a
  // failing case instead of a dump of the struct's bytes.
  friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.text; }
};

class JsonTextFaults : public testing::TestWithParam<TextCase> {};

// The whole message is compared, so the position is checked as strictly as the wording.
TEST_P(JsonTextFaults, NamesTheFaultWhereReadingStopped) {
  EXPECT_EQ(outcome(GetParam().text), GetParam().expected);
}

// Gives depth opening brackets, then as many closing ones: nested(3) is "[[[]]]".
std::string nested(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// Lines count from 1, and the column is the number of bytes of the line read so far, hence column
// 0 right after a line break. In {"a":1 "b":2} the second key's opening quote is byte 8, where a
// comma or brace was due. Nesting may go 128 levels deep: behind the 5 bytes of {"a": the 128th
// bracket is level 129 and byte 133. The lambda at the end turns each case's name into the test's
// name, so names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonTextFaults,
    testing::Values(
        TextCase{"empty", "", "EOF while parsing a value at line 1 column 0"},
        TextCase{"blank", "  \n ", "EOF while parsing a value at line 2 column 1"},
        TextCase{"open_object", "{", "EOF while parsing an object at line 1 column 1"},
        TextCase{"after_key", "{\"a\"", "EOF while parsing an object at line 1 column 4"},
        TextCase{"after_colon", "{\"a\":", "EOF while parsing a value at line 1 column 5"},
        TextCase{"open_list", "[1", "EOF while parsing a list at line 1 column 2"},
        TextCase{"after_comma", "[1,", "EOF while parsing a value at line 1 column 3"},
        TextCase{"open_string", "\"abc", "EOF while parsing a string at line 1 column 4"},
        TextCase{"open_key", "{\"ab", "EOF while parsing a string at line 1 column 4"},
        TextCase{"cut_literal", "[tr", "EOF while parsing a value at line 1 column 3"},
        TextCase{"bad_literal", "[tru]", "expected ident at line 1 column 5"},
        TextCase{"no_value", "[x]", "expected value at line 1 column 2"},
        TextCase{"closing_instead_of_value", "{\"a\":}", "expected value at line 1 column 6"},
        TextCase{"no_colon", "{\"a\" 1}", "expected `:` at line 1 column 6"},
        TextCase{"object_separator", "{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        TextCase{"list_separator", "[1 2]", "expected `,` or `]` at line 1 column 4"},
        TextCase{"number_key", "{1:2}", "key must be a string at line 1 column 2"},
        TextCase{"number_key_later", "{\"a\":1,2:3}", "key must be a string at line 1 column 8"},
        TextCase{"list_trailing_comma", "[1,]", "trailing comma at line 1 column 4"},
        TextCase{"object_trailing_comma", "{\"a\":1,}", "trailing comma at line 1 column 8"},
        TextCase{"second_value", "{\"a\":1} x", "trailing characters at line 1 column 9"},
        TextCase{"second_list", "[1] []", "trailing characters at line 1 column 5"},
        TextCase{"leading_zero", "[01]", "invalid number at line 1 column 3"},
        TextCase{"lone_minus", "-", "EOF while parsing a value at line 1 column 1"},
        TextCase{"bare_fraction", "[1.]", "invalid number at line 1 column 4"},
        TextCase{"huge_float", "[1e400]", "number out of range at line 1 column 6"},
        TextCase{"raw_tab_in_string", "\"a\tb\"",
                 "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        TextCase{"bad_escape", "\"a\\x\"", "invalid escape at line 1 column 4"},
        TextCase{"bad_unicode_escape", "\"\\u12g4\"", "invalid escape at line 1 column 6"},
        TextCase{"lone_surrogate", "\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 7"},
        TextCase{"bad_utf8", "\"a\xff\"", "invalid unicode code point at line 1 column 3"},
        TextCase{"stray_byte_outside_string", "[\xC3\xA9]", "expected value at line 1 column 2"},
        TextCase{"later_line", "{\n  \"a\": [1,\n  2 3]\n}", "expected `,` or `]` at line 3 column 5"},
        TextCase{"after_line_break", "[1\n", "EOF while parsing a list at line 2 column 0"},
        TextCase{"byte_order_mark_not_counted", "\xEF\xBB\xBF{\"a\":}", "expected value at line 1 column 6"},
        TextCase{"deepest_allowed", nested(128), "ok"},
        TextCase{"too_deep", nested(129), "recursion limit exceeded at line 1 column 129"},
        // The object counts as a level too.
        TextCase{"too_deep_in_object", "{\"a\":" + nested(128) + "}",
                 "recursion limit exceeded at line 1 column 133"},
        TextCase{"white_space_around", " \t\r\n{\"a\" : [ 1 , {} ] }\n ", "ok"}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(JsonTape, SkipsAWholeNestedValueAndReadsOn) {
  // The skipped value holds nested empty containers and a closing brace inside a string, so
  // counting brackets byte by byte would end it too early.
  Tape tape = Tape::parse(R"({"skip": {"a": [1, {"b": [[], {}]}], "c": "}"}, "keep": "yes"})");
  Reader reader(tape);
  ASSERT_TRUE(reader.begin_object("a map"));
  EXPECT_EQ(reader.next_key().value(), "skip");
  ASSERT_TRUE(reader.skip_value());
  EXPECT_EQ(reader.next_key().value(), "keep");
  EXPECT_EQ(reader.read_string().value(), "yes");
  // An empty optional, as opposed to an error, tells that the object has closed.
  EXPECT_EQ(reader.next_key().value(), std::nullopt);
  EXPECT_TRUE(reader.finish());
}

// Skipping a value does not hide its faults: the brace after "[2," is byte 23, where a value was
// due.
TEST(JsonTape, AFaultInsideASkippedValueIsStillReported) {
  Tape tape = Tape::parse(R"({"skip": [1, {"b": [2,}]}, "keep": 1})");
  Reader reader(tape);
  ASSERT_TRUE(reader.begin_object("a map"));
  ASSERT_TRUE(reader.next_key());
  auto skipped = reader.skip_value();
  ASSERT_FALSE(skipped);
  EXPECT_EQ(skipped.error().message(), "expected value at line 1 column 23");
}

// Both whole numbers come out before the fault at the x, byte 8, is reported.
TEST(JsonTape, AFaultIsOnlyReportedWhenTheReaderGetsThere) {
  // The first value is whole; the text breaks only after it.
  Tape tape = Tape::parse("[1, 2, x]");
  Reader reader(tape);
  ASSERT_TRUE(reader.begin_array("a sequence"));
  ASSERT_TRUE(reader.next_element().value());
  EXPECT_EQ(reader.read_unsigned(9, "u8").value(), 1u);
  ASSERT_TRUE(reader.next_element().value());
  EXPECT_EQ(reader.read_unsigned(9, "u8").value(), 2u);
  // The result wraps a bool, so the next check asks whether the call failed, not whether the array
  // ended.
  auto third = reader.next_element();
  ASSERT_FALSE(third);
  EXPECT_EQ(third.error().message(), "expected value at line 1 column 8");
}

TEST(JsonTape, KeepsTheDecodedTextAndTheNumberKinds) {
  // In a raw string the backslashes reach the reader as they stand, so it is the reader that
  // decodes the escapes.
  Tape tape = Tape::parse(
      R"(["a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00", -0, -5, 18446744073709551615, 18446744073709551616, 2.5])");
  Reader reader(tape);
  ASSERT_TRUE(reader.begin_array("a sequence"));
  ASSERT_TRUE(reader.next_element().value());
  EXPECT_EQ(reader.read_string().value(), "a\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80");
  std::vector<TokenKind> kinds;
  for (std::size_t i = 0; i < 5; ++i) {
    ASSERT_TRUE(reader.next_element().value());
    // Looking at the next token does not take it, so skip_value has to follow before the next
    // element can be asked for.
    kinds.push_back(reader.next_token().kind);
    ASSERT_TRUE(reader.skip_value());
  }
  // Minus zero counts as unsigned. 18446744073709551615 is the largest 64-bit value; one more no
  // longer fits and becomes a float.
  EXPECT_EQ(kinds,
            (std::vector<TokenKind>{TokenKind::unsigned_integer, TokenKind::negative_integer,
                                    TokenKind::unsigned_integer, TokenKind::floating, TokenKind::floating}));
}

TEST(JsonTape, TokensKnowTheirColumnsAcrossLines) {
  // The number is read with one byte of look-ahead; its columns must not include it.
  Tape tape = Tape::parse("{\n  \"size\": 1234,\n  \"name\": \"x\"}");
  const auto& tokens = tape.tokens();
  // The checks below index up to 4, so a shorter tape has to stop the test here.
  ASSERT_GE(tokens.size(), 5u);
  EXPECT_EQ(tokens[1].kind, TokenKind::key);
  // Columns of a key or string include its quotes: "size" covers 3 to 8, and after the colon and a
  // space the number covers 11 to 14.
  EXPECT_EQ(tokens[1].line, 2u);
  EXPECT_EQ(tokens[1].first_column, 3u);
  EXPECT_EQ(tokens[1].last_column, 8u);
  EXPECT_EQ(tokens[2].kind, TokenKind::unsigned_integer);
  EXPECT_EQ(tokens[2].first_column, 11u);
  EXPECT_EQ(tokens[2].last_column, 14u);
  EXPECT_EQ(tokens[4].line, 3u);
  EXPECT_EQ(tokens[4].last_column, 13u);
}

// Here the end of the text ends the number, so the column must be that of the last digit, 4.
TEST(JsonTape, ANumberAtTheVeryEndHasNoLookAhead) {
  auto wrong = read<std::string>("1234");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message(), "invalid type: integer `1234`, expected a string at line 1 column 4");
}

struct FoundCase {
  std::string_view name;
  std::string text;
  std::string expected;
  friend void PrintTo(const FoundCase& c, std::ostream* os) { *os << c.text; }
};

class JsonFoundTexts : public testing::TestWithParam<FoundCase> {};

// Each text is valid JSON but not a string, so the refusal comes from the type alone.
TEST_P(JsonFoundTexts, NameWhatWasFound) {
  auto result = read<std::string>(GetParam().text);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), GetParam().expected);
}

// A scalar is taken before it is refused, so the column is that of its last byte: 6 for 1.5e-7.
// Floats are shown without an exponent and with at least one decimal, so 2e0 becomes 2.0.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonFoundTexts,
    testing::Values(
        FoundCase{"null", "null", "invalid type: null, expected a string at line 1 column 4"},
        FoundCase{"boolean", "true", "invalid type: boolean `true`, expected a string at line 1 column 4"},
        FoundCase{"integer", "-5", "invalid type: integer `-5`, expected a string at line 1 column 2"},
        FoundCase{"float", "1.5", "invalid type: floating point `1.5`, expected a string at line 1 column 3"},
        FoundCase{"integral_float", "2e0",
                  "invalid type: floating point `2.0`, expected a string at line 1 column 3"},
        FoundCase{
            "big_float", "1e20",
            "invalid type: floating point `100000000000000000000.0`, expected a string at line 1 column 4"},
        FoundCase{"small_float", "1.5e-7",
                  "invalid type: floating point `0.00000015`, expected a string at line 1 column 6"},
        // The bracket itself is not taken: the position stays before it.
        FoundCase{"sequence", " [1]", "invalid type: sequence, expected a string at line 1 column 1"},
        FoundCase{"map", "{}", "invalid type: map, expected a string at line 1 column 0"}),
    [](const testing::TestParamInfo<FoundCase>& info) { return std::string(info.param.name); });

TEST(JsonErrors, StringsAreQuotedWithTheirEscapes) {
  auto result = read<int>(R"("a\"b\n\u0001")");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().description(), "invalid type: string \"a\\\"b\\n\\u{1}\", expected i32");
}

// The wording depends on the number of names: none, one, two joined by "or", or a list from three
// on.
TEST(JsonErrors, UnknownVariantListsTheNames) {
  std::string_view one[] = {"A"};
  std::string_view two[] = {"A", "B"};
  std::string_view three[] = {"A", "B", "C"};
  EXPECT_EQ(unknown_variant("x", {}), "unknown variant `x`, there are no variants");
  EXPECT_EQ(unknown_variant("x", one), "unknown variant `x`, expected `A`");
  EXPECT_EQ(unknown_variant("x", two), "unknown variant `x`, expected `A` or `B`");
  EXPECT_EQ(unknown_variant("x", three), "unknown variant `x`, expected one of `A`, `B`, `C`");
}

} // namespace
} // namespace tov::json
