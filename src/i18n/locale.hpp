#pragma once
// Reading locale codes: which language of the table serves a requested
// code, and the regional number preferences of a code or of the user's
// system (the locale environment of a Linux session).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/language.hpp"
#include "platform/locale_env.hpp"

namespace tov::i18n {

// The codes to try for a requested code, best first: "zh_TW.UTF-8" gives
// zh-tw, zh-hant, zh; "sr-ME" gives sr-me, sr-latn-me, sr-latn.
std::vector<std::string> candidate_codes(std::string_view code);

// The entry of the table that serves `code`: "C" and "POSIX" give English;
// otherwise the first candidate the table offers (English or an embedded
// language). None when nothing matches.
std::optional<std::size_t> match_language(const TranslationState& state, std::string_view code);

// The first of `codes` (best first) that matches, else English.
std::size_t first_matching_language(const TranslationState& state, const std::vector<std::string>& codes);

// The text before the first "@" or "." is "C" or "POSIX" (any case).
bool is_posix_locale(std::string_view text);

// Separator values of LocalePreferences beyond the Unicode range.
inline constexpr char32_t no_separator = 0x110000;    // decimal: keep the locale's; group: none at all
inline constexpr char32_t unset_separator = 0x110001; // group: keep the locale's

// The regional number preferences of one locale.
struct LocalePreferences {
  std::string locale_id = "en-US"; // BCP 47: "de-DE", "sr-Latn-RS", "ar-EG-u-nu-latn"
  char32_t decimal = no_separator;
  char32_t group = unset_separator;
  friend bool operator==(const LocalePreferences&, const LocalePreferences&) = default;
};

// The preferences a locale code names (POSIX names, BCP 47 tags with "u"
// keywords, glibc names with "@latin" or "@nu=..." modifiers). Anything
// unreadable gives en-US with the locale data's separators.
LocalePreferences locale_preferences_for(std::string_view code);

// The system's preferences given the locale name in effect for numbers and
// the separators the system defines for it (none when it has no such
// locale): a one-character decimal separator replaces the locale data's, an
// empty group separator turns grouping off, one character replaces it.
LocalePreferences regional_preferences(std::string_view locale_name,
                                       const std::optional<platform::NumberSeparators>& separators);

// The locale name whose conventions numbers follow: the numbers locale of
// the environment, else its first interface language; empty when neither is
// set.
std::string regional_locale_name(const platform::EnvReader& env);

// The preferences of regional_locale_name with the separators the system
// defines for that locale.
LocalePreferences read_regional_settings(const platform::EnvReader& env);

// The process environment's locale name and preferences, read once.
const std::string& system_locale_name();
const LocalePreferences& system_locale_preferences();

} // namespace tov::i18n
