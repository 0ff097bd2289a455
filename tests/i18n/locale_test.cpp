/*
 * Follows a locale name from the environment to the language and number format the interface uses.
 * preferred_ui_languages reads the variables, candidate_codes widens one name into codes to try,
 * and match_language and first_matching_language look these up in a table. The later tests turn
 * the same kind of name into a locale id, lay the system's separators over it and decide the text
 * direction. Most inputs come from literal rows; one test asks the installed C library.
 */
#include "i18n/locale.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tov::i18n {
namespace {

using Codes = std::vector<std::string>;

// Candidates run from the most specific to the most general, and the first one present in a table
// wins, so their order is part of the result. For "sr_RS@latin" the modifier becomes a script
// between language and region, giving "sr-latn-rs" and then "sr-latn". Plain "sr" is left out
// because it means Cyrillic. "@euro" names no script and is dropped with the encoding.
TEST(CandidateCodes, ScriptRegionAndLanguageRules) {
  const struct {
    std::string_view code;
    Codes expected;
  } cases[] = {
      {"zh_TW.UTF-8", {"zh-tw", "zh-hant", "zh"}},
      {"zh", {"zh-hans", "zh"}},
      {"zh-CN", {"zh-cn", "zh-hans", "zh"}},
      {"zh-Hant-TW", {"zh-hant-tw", "zh-hant"}}, // plain zh is Simplified
      {"sr-ME", {"sr-me", "sr-latn-me", "sr-latn"}},
      {"sr_RS@latin", {"sr-latn-rs", "sr-latn"}},
      {"sr-latn-rs", {"sr-latn-rs", "sr-latn"}},
      {"pt-PT", {"pt-pt", "pt", "pt-br"}},
      {"pt-BR", {"pt-br", "pt"}},
      {"es-419", {"es-419", "es"}},
      {"de_DE.UTF-8@euro", {"de-de", "de"}},
      {"  FR-ca ", {"fr-ca", "fr"}},
      {"", {}},
      {"_-", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(candidate_codes(c.code), c.expected) << c.code;
}

// A table like the program's, with catalogs for a few languages.
TranslationState test_table() {
  // Matching compares codes and loads no catalog, so null loaders will do. English is not listed,
  // yet the table has it at english_index.
  std::vector<LanguageSource> sources;
  for (const char* code :
       {"de", "es", "fr", "fr-ca", "pt-br", "pt", "sr-latn", "sr", "zh-hans", "zh-hant", "ar"})
    sources.push_back({code, nullptr});
  return TranslationState(std::move(sources));
}

TEST(MatchLanguage, RequestedCodesFindTheLanguageThatServesThem) {
  const TranslationState table = test_table();
  // Keeps "no match" apart from English: match_language returns no index for "gsw-CH", and only
  // first_matching_language replaces that with English.
  auto code_of = [&](std::optional<std::size_t> index) -> std::string {
    return index ? table.entry(*index)->code() : std::string("(none)");
  };
  const struct {
    std::string_view requested;
    std::string_view expected;
  } cases[] = {
      {"sr-ME", "sr-latn"}, {"sr_RS", "sr"},      {"zh_TW.UTF-8", "zh-hant"},
      {"zh-SG", "zh-hans"}, {"pt-PT", "pt"},      {"pt-AO", "pt"},
      {"pt", "pt"},         {"es-AR", "es"},      {"fr-CH", "fr"},
      {"FR_ca", "fr-ca"},   {"C", "en"},          {"POSIX", "en"},
      {"C.UTF-8", "en"},    {"en_GB", "en"},      {"pseudo", "(none)"},
      {"xx", "(none)"},     {"gsw-CH", "(none)"}, {"", "(none)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(code_of(match_language(table, c.requested)), c.expected) << c.requested;
}

TEST(MatchLanguage, FirstMatchingLanguageOfAListElseEnglish) {
  const TranslationState table = test_table();
  // "gsw-CH" matches nothing and is passed over; "fr-CA" then wins over "de-DE" because the order
  // of the list ranks the languages.
  EXPECT_EQ(table.entry(first_matching_language(table, {"gsw-CH", "fr-CA", "de-DE"}))->code(), "fr-ca");
  EXPECT_EQ(first_matching_language(table, {"gsw-CH"}), english_index);
  EXPECT_EQ(first_matching_language(table, {}), english_index);
}

// The environment of a Linux session decides the interface languages.
TEST(LocaleEnvironment, PreferredLanguagesFromTheEnvironment) {
  using Env = std::map<std::string, std::string>;
  // LC_ALL goes before LC_MESSAGES, and that before LANG; an empty variable counts as unset.
  // LANGUAGE is split at colons, empty parts are dropped, and the locale itself follows at the end
  // as the last choice.
  const struct {
    Env env;
    Codes expected;
    std::string_view default_language;
  } cases[] = {
      {{}, {}, "en"},
      {{{"LANG", "de_DE.UTF-8"}}, {"de_DE.UTF-8"}, "de"},
      {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_CA.UTF-8"}}, {"fr_CA.UTF-8"}, "fr-ca"},
      {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_CA"}, {"LC_ALL", "es_MX"}}, {"es_MX"}, "es"},
      {{{"LANGUAGE", "pt_BR:pt::de"}, {"LANG", "sr_RS@latin"}},
       {"pt_BR", "pt", "de", "sr_RS@latin"},
       "pt-br"},
      {{{"LANGUAGE", "xx:zh_TW"}, {"LANG", "de_DE"}}, {"xx", "zh_TW", "de_DE"}, "zh-hant"},
      // gettext ignores LANGUAGE while the messages locale is C.
      {{{"LANGUAGE", "de"}, {"LC_ALL", "C.UTF-8"}}, {"C.UTF-8"}, "en"},
      {{{"LANG", ""}, {"LC_ALL", ""}}, {}, "en"},
      {{{"LANG", "gsw_CH"}}, {"gsw_CH"}, "en"},
  };
  const TranslationState table = test_table();
  for (const auto& c : cases) {
    // Reads from the row's map instead of the process environment. A missing name gives no value
    // while an empty one stays an empty string, so both situations reach the code under test.
    const platform::EnvReader env = [&](const char* name) -> std::optional<std::string> {
      const auto it = c.env.find(name);
      return it == c.env.end() ? std::nullopt : std::optional(it->second);
    };
    const Codes languages = platform::preferred_ui_languages(env);
    EXPECT_EQ(languages, c.expected);
    // Runs the result through the table as well, so a row covers the whole way from variables to
    // language: "es_MX" ends at "es" because this table has no "es-mx".
    EXPECT_EQ(table.entry(first_matching_language(table, languages))->code(), c.default_language);
  }
}

TEST(LocalePreferences, CodesGiveLocaleIds) {
  // The C and POSIX locales fix their own separators, a dot and no grouping, whereas the rows that
  // give only an id expect the default values.
  const LocalePreferences posix{"en-US", '.', no_separator};
  const struct {
    std::string_view code;
    // An rg keyword replaces the region, so "de-DE-u-rg-uszzzz" gives "de-US". A numbering system
    // is kept if it is well formed; "ab" is too short. Everything after "x" is private, so the "u"
    // there starts no extension. In the longest row "de-DE" and six parts take 5 + 6 * 9 = 59
    // characters and "-u-nu" fills the 64, which leaves nu without its value.
    LocalePreferences expected;
  } cases[] = {
      {"C", posix},
      {"POSIX", posix},
      {"C.UTF-8", posix},
      {"posix@euro", posix},
      {"de_DE.UTF-8@euro", {"de-DE"}},
      {"sr_RS@latin", {"sr-Latn-RS"}},
      {"sr_RS@cyrillic", {"sr-Cyrl-RS"}},
      {"en", {"en-US"}},
      {"en-GB", {"en-GB"}},
      {"de-DE-u-rg-uszzzz", {"de-US"}},
      {"en-US-u-ms-metric", {"en-US"}},
      {"ar-EG-u-nu-latn", {"ar-EG-u-nu-latn"}},
      {"en-u-nu-ab", {"en-US"}},
      {"es-419", {"es-419"}},
      {"zh-hant-tw", {"zh-Hant-TW"}},
      {"ja_JP@nu=jpanfin", {"ja-JP-u-nu-jpanfin"}},
      {"x", {"en-US"}},
      {"engl", {"en-US"}},
      {"", {"en-US"}},
      {"fa-IR-x-private-u-nu-latn", {"fa-IR"}},
      // Only the first 64 characters are read: the keyword is cut away.
      {"de-DE-aaaaaaaa-bbbbbbbb-cccccccc-dddddddd-eeeeeeee-ffffffff-u-nu-latn", {"de-DE"}},
  };
  for (const auto& c : cases) {
    const LocalePreferences got = locale_preferences_for(c.code);
    EXPECT_EQ(got.locale_id, c.expected.locale_id) << c.code;
    EXPECT_EQ(got.decimal, c.expected.decimal) << c.code;
    EXPECT_EQ(got.group, c.expected.group) << c.code;
  }
}

// A separator is taken over when it is exactly one character, however many bytes it needs: U+202F
// is three in UTF-8. An empty group means numbers without grouping and gives no_separator, while
// unset_separator means the system said nothing usable. That is why ",," and ".." end like the row
// without separators.
TEST(LocalePreferences, SystemSeparatorsOverrideTheLocales) {
  using Separators = std::optional<platform::NumberSeparators>;
  const struct {
    std::string_view name;
    Separators separators;
    LocalePreferences expected;
  } cases[] = {
      {"de_DE.UTF-8", platform::NumberSeparators{",", "."}, {"de-DE", ',', '.'}},
      {"de_DE.UTF-8", std::nullopt, {"de-DE", no_separator, unset_separator}},
      {"de_DE", platform::NumberSeparators{",", ""}, {"de-DE", ',', no_separator}},
      {"fr_FR", platform::NumberSeparators{",", "\u202F"}, {"fr-FR", ',', U'\u202F'}},
      {"xx_YY", platform::NumberSeparators{",,", ".."}, {"xx-YY", no_separator, unset_separator}},
      {"C.UTF-8", platform::NumberSeparators{".", ""}, {"en-US", '.', no_separator}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(regional_preferences(c.name, c.separators), c.expected) << c.name;
}

TEST(LocalePreferences, TheInstalledCLocaleReadsThroughTheSystem) {
  // C.UTF-8 is part of every glibc system.
  const std::optional<platform::NumberSeparators> c = platform::locale_number_separators("C.UTF-8");
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->decimal, ".");
  EXPECT_EQ(c->group, "");
  EXPECT_FALSE(platform::locale_number_separators("xx_NOWHERE.UTF-8").has_value());
  // To the C library an empty name means the locale of the environment, so it has to be refused
  // rather than passed on as a name.
  EXPECT_FALSE(platform::locale_number_separators("").has_value());
}

TEST(TextDirection, RightToLeftCodes) {
  // The script decides, and the region can imply it: "pa-PK" is written in Arabic script, plain
  // "pa" is not. An explicit script outranks the language, which makes "ar-Latn" left to right.
  for (std::string_view code : {"ar", "fa", "he", "ug", "ur", "ps-AF", "ku-IQ", "pa-PK", "az-Arab", "yi"})
    EXPECT_TRUE(language_is_rtl(code)) << code;
  for (std::string_view code : {"en", "sd-IN", "pa", "ku", "de", "ug-KZ", "zh-hant", "ar-Latn"})
    EXPECT_FALSE(language_is_rtl(code)) << code;
}

} // namespace
} // namespace tov::i18n
