#include "base/decimal.hpp"

#include <gtest/gtest.h>

namespace tov::decimal {
namespace {

TEST(Decimal, ReadsDigitsUpToTheTypesLargestValue) {
  EXPECT_EQ(parse("0"), 0u);
  EXPECT_EQ(parse("007"), 7u);
  EXPECT_EQ(parse("18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(parse<std::uint16_t>("65535"), 65535u);
  EXPECT_EQ(parse<std::uint32_t>("00000000000000000000004294967295"), UINT32_MAX);
}

TEST(Decimal, RefusesAnythingButDigitsAndValuesTooLarge) {
  const char* cases[] = {
      "",                        // nothing
      "+5",                      // a sign
      "-1",                      // a negative
      " 12",                     // white space before
      "12 ",                     // and after
      "1e3",                     // an exponent
      "0x10",                    // hexadecimal
      "12a",                     // junk after
      "1.5",                     // a fraction
      "1,000",                   // a group separator
      "18446744073709551616",    // one past 64 bits
      "99999999999999999999999", // far past
      "\xd9\xa3",                // a digit of another script
  };
  for (const char* text : cases)
    EXPECT_EQ(parse(text), std::nullopt) << '"' << text << '"';
  EXPECT_EQ(parse<std::uint16_t>("65536"), std::nullopt);
  EXPECT_EQ(parse<std::uint8_t>("256"), std::nullopt);
}

} // namespace
} // namespace tov::decimal
