#include "i18n/number.hpp"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

namespace tov::i18n {
namespace {

TEST(NumberFormats, DecimalsAndPercentsInTheLocalesPattern) {
  const auto us = NumberFormat::build("en-US");
  const auto de = NumberFormat::build("de-DE");
  const auto plain = NumberFormat::plain();
  const struct {
    std::string actual;
    std::string expected;
  } cases[] = {
      {us->format_decimal(1.5, 2), "1.50"},       {us->format_decimal(1023.9990234375, 3), "1,023.999"},
      {de->format_decimal(1.5, 2), "1,50"},       {plain->format_decimal(1234.5, 1), "1234.5"},
      {us->format_decimal(NAN, 2), "0.00"}, // nothing to show: zero, not "NaN"
      {us->format_percent(0.25, 2), "25.00%"},    {us->format_percent(1.5, 0), "150%"}, // not capped
      {us->format_percent(0.994, 0), "99%"},      {de->format_percent(0.25, 2), "25,00\u00A0%"},
      {plain->format_percent(0.125, 1), "12.5%"}, {us->format_percent(INFINITY, 0), "0%"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.actual, c.expected);
}

// Outside English a percentage without a number shows a word or an
// infinity between the language's affixes; a fraction too large to scale
// is no number either.
TEST(NumberFormats, PercentagesWithoutANumber) {
  const auto de = NumberFormat::build("de-DE");
  const auto tr = NumberFormat::build("tr");
  const struct {
    std::string actual;
    std::string expected;
  } cases[] = {
      {de->percent_text(0.5, 0), "50\u00A0%"},          {de->percent_text(NAN, 1), "NaN\u00A0%"},
      {de->percent_text(INFINITY, 1), "\u221E\u00A0%"}, {de->percent_text(-INFINITY, 1), "-\u221E\u00A0%"},
      {de->percent_text(1e307, 0), "NaN\u00A0%"},       {tr->percent_text(INFINITY, 0), "%\u221E"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.actual, c.expected);
}

} // namespace
} // namespace tov::i18n
