#include "app/model/amount_text.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "app/language_support.hpp"

namespace tov::model {
namespace {

using test::arabic_latin_digits;
using test::english;
using test::german;

constexpr std::string_view k_lri = "\u2066";
constexpr std::string_view k_pdi = "\u2069";

TEST(AmountTexts, SizesInEnglishAtTheUnitBoundaries) {
  const struct {
    std::uint64_t bytes;
    const char* expected;
  } cases[] = {
      {0, "0 Bytes"},
      {1, "1 Bytes"},
      {1023, "1023 Bytes"},
      {1024, "1.00 KB"},
      {1536, "1.50 KB"},
      {1048575, "1024.00 KB"}, // rounds up within its unit, never switches unit
      {1048576, "1.00 MB"},
      {1073741823, "1024.00 MB"},
      {1073741824, "1.00 GB"},
      {5ull << 40, "5120.00 GB"},
      {std::numeric_limits<std::uint64_t>::max(), "17179869184.00 GB"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(format_size(c.bytes, english()), c.expected) << c.bytes;
}

TEST(AmountTexts, FineSizesHaveNoByteRow) {
  const struct {
    std::uint64_t bytes;
    const char* expected;
  } cases[] = {
      {0, "0.000 KB"},
      {512, "0.500 KB"},
      {1048576, "1.000 MB"},
      {1073741824, "1.000 GB"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(format_size_fine(c.bytes, english()), c.expected) << c.bytes;
}

TEST(AmountTexts, SpeedsInEnglish) {
  const struct {
    double bytes_per_second;
    const char* expected;
  } cases[] = {
      {0, "0.000 KB/sec"},
      {512, "0.500 KB/sec"},
      {1048575, "1023.999 KB/sec"},
      {1048576, "1.000 MB/sec"},
      {1572864, "1.500 MB/sec"},
      {-5, "0.000 KB/sec"},
      {std::nan(""), "0.000 KB/sec"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(format_speed(c.bytes_per_second, english()), c.expected) << c.bytes_per_second;
}

TEST(AmountTexts, DurationsInEnglish) {
  const struct {
    double seconds;
    const char* expected;
  } cases[] = {
      {0, "0 sec"},
      {59.4, "59 sec"},
      {59.5, "1 min 0 sec"}, // halves away from zero
      {3599, "59 min 59 sec"},
      {3600, "1 hour(s) 0 min"},
      {3725, "1 hour(s) 2 min"}, // seconds dropped from an hour on
      {-5, "0 sec"},
      {std::nan(""), "0 sec"},
      {1e30, "5124095576030431 hour(s) 0 min"}, // past the range: its top
      {std::numeric_limits<double>::infinity(), "5124095576030431 hour(s) 0 min"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(format_duration(c.seconds, english()), c.expected) << c.seconds;
}

TEST(AmountTexts, OtherLanguagesGoThroughTheUnitCatalog) {
  const struct {
    std::string actual;
    std::string expected;
  } cases[] = {
      // The language's separators, the template under the context "unit".
      {format_size(1536, german()), "1,50 kB"},
      {format_speed(1048576, german()), "1,000 MB/s"},
      // No "unit" row: the English template (a context-free row does not serve).
      {format_size(1048576, german()), "1,00 MB"},
      {format_size(1073741824, german()), "1,00 GB"},
      {format_speed(512, german()), "0,500 KB/sec"},
      {format_size_fine(512, german()), "0,500 kB"},
      // Bytes take the plural rows with the count filled in.
      {format_size(1, german()), "1 Byte"},
      {format_size(2, german()), "2 Bytes"},
      {format_size(0, german()), "0 Bytes"},
      {format_duration(59.4, german()), "59 Sek."},
      {format_duration(61, german()), "1 Min. 1 Sek."},
      {format_duration(3725, german()), "1 Std. 2 Min."},
      // Grouping in the language's format.
      {format_duration(3600.0 * 12345, german()), "12.345 Std. 0 Min."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.actual, c.expected);
}

TEST(AmountTexts, NumbersStayIsolatedInsideRightToLeftUnits) {
  const std::string expected = std::string(k_lri) + "1.50" + std::string(k_pdi) + " ك.ب";
  EXPECT_EQ(format_size(1536, arabic_latin_digits()), expected);
}

TEST(AmountTexts, EnglishIsOnlyTheExactCode) {
  EXPECT_TRUE(english().is_english());
  EXPECT_FALSE(german().is_english());
  // "pseudo" is another language: it takes the catalog path (English templates
  // there, but through the number format).
  const UiLanguage pseudo(test::test_languages(), i18n::pseudo_index, i18n::NumberFormat::build("de-DE"));
  EXPECT_FALSE(pseudo.is_english());
  EXPECT_EQ(format_size(1536, pseudo), "1,50 KB");
}

} // namespace
} // namespace tov::model
