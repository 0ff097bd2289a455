/*
 * Checks which bytes each percent-encoding set escapes, and that decoding restores what was
 * encoded. A table covers printable ASCII one character at a time, a second test covers control
 * and non-ASCII bytes, and a round trip runs all 256 byte values through every set. The last test
 * fixes what the decoder does with incomplete escapes.
 */
#include "base/percent_encoding.hpp"

#include <string>

#include <gtest/gtest.h>

namespace tov::url {
namespace {

// The order is part of the table below: letter s of a row belongs to k_sets[s], so a set moved or
// added here needs the same change in all rows.
constexpr EncodeSet k_sets[] = {EncodeSet::c0_control,    EncodeSet::fragment,       EncodeSet::query,
                                EncodeSet::special_query, EncodeSet::path,           EncodeSet::userinfo,
                                EncodeSet::component,     EncodeSet::form_urlencoded};

// For each printable ASCII character that some set encodes: one letter per set
// in the order of k_sets ("x" encoded, "." kept).
TEST(PercentEncoding, EachSetEncodesExactlyItsCharacters) {
  // For example the single quote has "...x...x": of the eight sets, special_query and
  // form_urlencoded encode it and the other six keep it.
  const std::pair<char, std::string_view> table[] = {
      // c0 frag query squery path user comp form
      {' ', ".xxxxxxx"}, {'"', ".xxxxxxx"},  {'<', ".xxxxxxx"}, {'>', ".xxxxxxx"}, {'`', ".x..xxxx"},
      {'#', "..xxxxxx"}, {'\'', "...x...x"}, {'?', "....xxxx"}, {'{', "....xxxx"}, {'}', "....xxxx"},
      {'/', ".....xxx"}, {':', ".....xxx"},  {';', ".....xxx"}, {'=', ".....xxx"}, {'@', ".....xxx"},
      {'[', ".....xxx"}, {'\\', ".....xxx"}, {']', ".....xxx"}, {'^', ".....xxx"}, {'|', ".....xxx"},
      {'$', "......xx"}, {'%', "......xx"},  {'&', "......xx"}, {'+', "......xx"}, {',', "......xx"},
      {'!', ".......x"}, {'(', ".......x"},  {')', ".......x"}, {'~', ".......x"}, {'*', "........"},
      {'-', "........"}, {'.', "........"},  {'_', "........"}, {'a', "........"}, {'Z', "........"},
      {'0', "........"},
  };
  for (const auto& [c, expected] : table) {
    for (std::size_t s = 0; s < std::size(k_sets); ++s) {
      EXPECT_EQ(in_encode_set(static_cast<unsigned char>(c), k_sets[s]), expected[s] == 'x')
          << "'" << c << "' in set " << s;
    }
  }
}

TEST(PercentEncoding, ControlsAndNonAsciiBytesAreEncodedByEverySet) {
  for (EncodeSet set : k_sets) {
    // Takes the first and last control below the space, then DEL, the first byte past ASCII, a
    // UTF-8 lead byte and the highest byte.
    for (int b : {0x00, 0x09, 0x1F, 0x7F, 0x80, 0xC3, 0xFF})
      EXPECT_TRUE(in_encode_set(static_cast<unsigned char>(b), set)) << b;
  }
  EXPECT_EQ(percent_encode("caf\xC3\xA9 \x7F", EncodeSet::c0_control), "caf%C3%A9 %7F");
  // A space becomes "+", so a real plus must become %2B or the two could not be told apart.
  EXPECT_EQ(percent_encode("a b+c", EncodeSet::form_urlencoded, SpaceAsPlus::yes), "a+b%2Bc");
}

TEST(PercentEncoding, DecodingUndoesEncodingForEveryByteAndSet) {
  std::string all;
  for (int b = 0; b < 256; ++b)
    all.push_back(static_cast<char>(b));
  // Most sets keep "%" as it is. It survives here because the next byte in the string is "&",
  // which forms no escape; a literal "%41" encoded with the path set would decode to "A".
  for (EncodeSet set : k_sets)
    EXPECT_EQ(percent_decode(percent_encode(all, set)), all);
}

TEST(PercentDecoding, MalformedEscapesStayAsWritten) {
  // A "%" without two hex digits after it is kept, and decoding goes on with the next character:
  // in "%%41" the first "%" stays and %41 becomes "A". A plus is not turned into a space. The
  // "%00x" result needs its length of 2, since a view made from the bare literal would end at the
  // NUL.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"%41%62%7e", "Ab~"}, {"%", "%"},       {"%4", "%4"},           {"a%zz", "a%zz"},
      {"%%41", "%A"},       {"100%", "100%"}, {"%c3%A9", "\xC3\xA9"}, {"%00x", std::string_view("\0x", 2)},
      {"+%2B", "++"},
  };
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(percent_decode(input), expected) << input;
}

} // namespace
} // namespace tov::url
