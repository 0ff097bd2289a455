/*
 * Checks plural categories and number formatting against tables of expected strings, locale by
 * locale. Plural rules and number formats are fetched as handles for a locale and then asked for
 * results directly, so those tests depend on nothing but their arguments. The free functions
 * format_count, format_decimal and format_percent instead follow the interface language held in
 * shared state, which set_language changes before they are called. The last test covers the step
 * between the two: choosing between the system's preferences and a language's own locale data.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "i18n/i18n.hpp"
#include "i18n/number.hpp"
#include "i18n/plural.hpp"

namespace tov::i18n {
namespace {

using Category = PluralCategory;

// Order matters in the list of forms, because form_index gives a position in it. Russian and
// Polish list no "other" form, since whole counts there fall under one, few or many. Russian 21 is
// "one" again while 11 is "many", so the last digit alone does not decide.
TEST(PluralRulesTable, CategoriesAndFormsOfLanguages) {
  const struct {
    std::string_view locale;
    std::vector<Category> forms;
    std::vector<std::pair<std::uint64_t, Category>> counts;
  } cases[] = {
      {"en",
       {Category::one, Category::other},
       {{0, Category::other}, {1, Category::one}, {2, Category::other}}},
      {"de", {Category::one, Category::other}, {{1, Category::one}, {1000000, Category::other}}},
      {"fr",
       {Category::one, Category::other},
       {{0, Category::one}, {1, Category::one}, {2, Category::other}, {1000000, Category::many}}},
      {"ru",
       {Category::one, Category::few, Category::many},
       {{1, Category::one},
        {3, Category::few},
        {5, Category::many},
        {11, Category::many},
        {21, Category::one}}},
      {"pl",
       {Category::one, Category::few, Category::many},
       {{1, Category::one}, {22, Category::few}, {12, Category::many}, {0, Category::many}}},
      {"ar",
       {Category::zero, Category::one, Category::two, Category::few, Category::many, Category::other},
       {{0, Category::zero},
        {1, Category::one},
        {2, Category::two},
        {3, Category::few},
        {11, Category::many},
        {100, Category::other}}},
      {"ja", {Category::other}, {{0, Category::other}, {1, Category::other}}},
      {"fa",
       {Category::one, Category::other},
       {{0, Category::one}, {1, Category::one}, {2, Category::other}}},
      {"hi", {Category::one, Category::other}, {{1, Category::one}, {2, Category::other}}},
  };
  for (const auto& c : cases) {
    const auto rules = PluralRules::for_locale(c.locale);
    // A fatal check, because the handle is dereferenced on the next line.
    ASSERT_NE(rules, nullptr) << c.locale;
    EXPECT_EQ(std::vector<Category>(rules->forms().begin(), rules->forms().end()), c.forms) << c.locale;
    for (const auto& [n, category] : c.counts)
      EXPECT_EQ(rules->category(n), category) << c.locale << " " << n;
  }
  // French "many" (a million) is not among its forms: the last form serves.
  EXPECT_EQ(PluralRules::for_locale("fr")->form_index(1000000), 1u);
}

// A row may give just a locale id, or add the user's decimal separator and then the grouping
// separator.
struct NumberCase {
  LocalePreferences preferences;
  std::string integer; // 1234567
  std::string decimal; // -1234.5 with 2 decimals
  std::string percent; // 0.125 with 1 decimal
  // Four digits show where grouping starts: Polish leaves 1234 whole although 1234567 is grouped.
  std::string small;   // 1234
};

// User separators must not collide. For de-DE with '.' as decimal and grouping unset, grouping
// moves from the dot to a comma: 1,234,567. When both are ',', grouping is dropped: 1234567. With
// no_separator the decimal falls back to the locale's comma, while grouping is switched off.
// Persian digits keep their own separators whatever the user set, and an unknown locale id gives
// the English layout.
TEST(NumberFormatTable, DigitsSeparatorsAndPercentByLocale) {
  const std::string nbsp = "\u00A0";
  const NumberCase cases[] = {
      {{"en-US"}, "1,234,567", "-1,234.50", "12.5%", "1,234"},
      {{"de-DE"}, "1.234.567", "-1.234,50", "12,5" + nbsp + "%", "1.234"},
      {{"fr-FR"}, "1\u202F234\u202F567", "-1\u202F234,50", "12,5" + nbsp + "%", "1\u202F234"},
      {{"ru-RU"},
       "1" + nbsp + "234" + nbsp + "567",
       "-1" + nbsp + "234,50",
       "12,5" + nbsp + "%",
       "1" + nbsp + "234"},
      {{"pl-PL"}, "1" + nbsp + "234" + nbsp + "567", "-1234,50", "12,5%", "1234"},
      {{"ja-JP"}, "1,234,567", "-1,234.50", "12.5%", "1,234"},
      {{"hi-IN"}, "12,34,567", "-1,234.50", "12.5%", "1,234"},
      {{"fa-IR"}, "۱٬۲۳۴٬۵۶۷", "\u200E\u2212۱٬۲۳۴٫۵۰", "۱۲٫۵\u066A", "۱٬۲۳۴"},
      {{"ar-EG"}, "١٬٢٣٤٬٥٦٧", "\u061C-١٬٢٣٤٫٥٠", "١٢٫٥\u066A\u061C", "١٬٢٣٤"},
      {{"ar-EG-u-nu-latn"}, "1,234,567", "\u200E-1,234.50", "12.5\u200E%\u200E", "1,234"},
      {{"tr-TR"}, "1.234.567", "-1.234,50", "%12,5", "1.234"},
      // The user's separators, only where digits are Latin.
      {{"de-DE", '.', unset_separator}, "1,234,567", "-1,234.50", "12.5" + nbsp + "%", "1,234"},
      {{"de-DE", ',', ','}, "1234567", "-1234,50", "12,5" + nbsp + "%", "1234"},
      {{"de-DE", no_separator, no_separator}, "1234567", "-1234,50", "12,5" + nbsp + "%", "1234"},
      {{"de-DE", no_separator, '\''}, "1'234'567", "-1'234,50", "12,5" + nbsp + "%", "1'234"},
      {{"fa-IR", ',', '.'}, "۱٬۲۳۴٬۵۶۷", "\u200E\u2212۱٬۲۳۴٫۵۰", "۱۲٫۵\u066A", "۱٬۲۳۴"},
      {{"xx-bogus-!"}, "1,234,567", "-1,234.50", "12.5%", "1,234"},
  };
  for (const NumberCase& c : cases) {
    const auto format = NumberFormat::build(c.preferences);
    // Several rows share an id such as de-DE, so tell a failing row by its expected string.
    const std::string& id = c.preferences.locale_id;
    EXPECT_EQ(format->format_integer(1234567), c.integer) << id;
    EXPECT_EQ(format->format_decimal(-1234.5, 2), c.decimal) << id;
    EXPECT_EQ(format->format_percent(0.125, 1), c.percent) << id;
    EXPECT_EQ(format->format_integer(1234), c.small) << id;
  }
}

// A value that rounds to zero loses its minus sign, and in Turkish the minus goes before the
// leading percent sign. decimal_from_float writes digits with a dot and no exponent, even for
// 1e21, and returns nothing for NaN.
TEST(NumberFormatTable, RoundingSignsAndTheSignFirst) {
  const auto de = NumberFormat::build("de-DE");
  EXPECT_EQ(de->format_decimal(-0.001, 2), "0,00");
  EXPECT_EQ(de->format_decimal(2.675, 2), "2,67"); // the binary value lies below the tie
  EXPECT_EQ(de->format_decimal(0.125, 2), "0,12"); // an exact tie goes to even
  EXPECT_EQ(de->format_percent(-0.5, 0), "-50\u00A0%");
  EXPECT_EQ(NumberFormat::build("tr")->format_percent(-0.125, 1), "-%12,5");
  EXPECT_EQ(decimal_from_float(1e21, 0), "1000000000000000000000");
  EXPECT_EQ(decimal_from_float(-0.004, 2), "0.00");
  EXPECT_EQ(decimal_from_float(NAN, 2), std::nullopt);
  // The input is already a decimal string here. The group and decimal parts hold the separators
  // themselves, not digits.
  const NumberParts parts = de->format_decimal_parts("-1234567.5");
  EXPECT_EQ(parts.sign, "-");
  EXPECT_EQ(parts.integer, "1.234.567");
  EXPECT_EQ(parts.group, ".");
  EXPECT_EQ(parts.decimal, ",");
}

TEST(NumberFormatTable, EnglishInterfacePrintsPlainDigits) {
  // Must come before the calls below, which read the language from shared state.
  set_language("en");
  EXPECT_EQ(format_count(1234567), "1234567");
  EXPECT_EQ(format_decimal(2.5, 2), "2.50");
  // Here the minus sign survives rounding to zero, unlike in a locale's NumberFormat, which gives
  // "0,00" for the same value in German.
  EXPECT_EQ(format_decimal(-0.001, 2), "-0.00");
  EXPECT_EQ(format_decimal(NAN, 1), "NaN");
  EXPECT_EQ(format_decimal(-INFINITY, 1), "-inf");
  EXPECT_EQ(format_percent(0.125, 1), "12.5%");
  EXPECT_EQ(format_percent(INFINITY, 1), "inf%");
  // tr_plural formats its count through the locale data, English too.
  EXPECT_EQ(tr_plural(1234, "{n} file", "{n} files"), "1,234 files");
}

// The system's separators apply when the wanted language is the one in the system's locale name.
// German under de_CH gives 1'234.5, while French under the same system keeps its own space and
// comma.
TEST(NumberFormatTable, LanguageFormatFollowsTheSystemOnlyForItsLanguage) {
  const LocalePreferences system{"de-CH", '.', '\''};
  EXPECT_EQ(number_format_for_language("de", "de_CH.UTF-8", system)->format_decimal(1234.5, 1), "1'234.5");
  EXPECT_EQ(number_format_for_language("fr", "de_CH.UTF-8", system)->format_decimal(1234.5, 1),
            "1\u202F234,5");
  // The name C.UTF-8 does not match "en", so the apostrophe is not taken over.
  EXPECT_EQ(number_format_for_language("en", "C.UTF-8", system)->format_integer(1234), "1,234");
}

} // namespace
} // namespace tov::i18n
