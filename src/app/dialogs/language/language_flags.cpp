/*
 * Looks up the country code for a language code in a fixed table built at compile time. The lookup
 * holds no state and changes nothing, so calls need no order. A regional variant has its own entry
 * beside the plain language.
 */
#include "app/dialogs/language/language_flags.hpp"

#include <array>
#include <utility>

namespace tov::dialogs::info {
namespace {

// The country a language is most spoken in, or the one its variant names.
constexpr std::array<std::pair<std::string_view, std::string_view>, 86> k_flags{{
    {"en", "GB"},      {"af", "ZA"},      {"am", "ET"},    {"ar", "SA"},
    {"as", "IN"},      {"az", "AZ"},      {"be", "BY"},    {"bg", "BG"},
    {"bn", "BD"},      {"bs", "BA"},      {"ca", "ES"},    {"ca-es-valencia", "ES"},
    {"chr", "US"},     {"cs", "CZ"},      {"cy", "GB"},    {"da", "DK"},
    {"de", "DE"},      {"el", "GR"},      {"es", "ES"},    {"es-mx", "MX"},
    {"et", "EE"},      {"eu", "ES"},      {"fa", "IR"},    {"fi", "FI"},
    {"fil", "PH"},     {"fr", "FR"},      {"fr-ca", "CA"}, {"ga", "IE"},
    {"gd", "GB"},      {"gl", "ES"},      {"gu", "IN"},    {"he", "IL"},
    {"hi", "IN"},      {"hr", "HR"},      {"hu", "HU"},    {"hy", "AM"},
    {"id", "ID"},      {"is", "IS"},      {"it", "IT"},    {"ja", "JP"},
    {"ka", "GE"},      {"kk", "KZ"},      {"km", "KH"},    {"kn", "IN"},
    {"ko", "KR"},      {"kok", "IN"},     {"lb", "LU"},    {"lo", "LA"},
    {"lt", "LT"},      {"lv", "LV"},      {"mi", "NZ"},    {"mk", "MK"},
    {"ml", "IN"},      {"mr", "IN"},      {"ms", "MY"},    {"mt", "MT"},
    {"nb", "NO"},      {"ne", "NP"},      {"nl", "NL"},    {"nn", "NO"},
    {"or", "IN"},      {"pa", "IN"},      {"pl", "PL"},    {"pt", "PT"},
    {"pt-br", "BR"},   {"quz", "PE"},     {"ro", "RO"},    {"ru", "RU"},
    {"sk", "SK"},      {"sl", "SI"},      {"sq", "AL"},    {"sr", "RS"},
    {"sr-latn", "RS"}, {"sv", "SE"},      {"ta", "IN"},    {"te", "IN"},
    {"th", "TH"},      {"tr", "TR"},      {"tt", "RU"},    {"ug", "CN"},
    {"uk", "UA"},      {"ur", "PK"},      {"uz", "UZ"},    {"vi", "VN"},
    {"zh-hans", "CN"}, {"zh-hant", "TW"},
}};

} // namespace

// The comparison is exact, including case: "pt" gives "PT", "pt-br" gives "BR", and "pt-BR" gives
// nothing. There is no fall back from an unlisted variant to its base language. The views returned
// point at string literals, so they stay valid for the whole run.
std::optional<std::string_view> language_flag(std::string_view language) {
  // The array's size must equal its number of entries: too small does not compile, and too large
  // leaves empty pairs at the end, which an empty language code would match.
  for (const auto& [code, country] : k_flags)
    if (code == language)
      return country;
  return std::nullopt;
}

} // namespace tov::dialogs::info
