/*
 * Finds the text that goes before and after a percentage by searching a fixed table for a locale
 * tag and digit kind, cutting subtags off the end until a row fits.
 */
#include "i18n/percent_affixes.hpp"

#include "base/text_case.hpp"

namespace tov::i18n {
namespace {

struct AffixRow {
  bool latin;
  std::string_view prefix;
  std::string_view suffix;
  // Tags are compared whole, so "ar" here does not cover "ar-SA"; only the shortening in
  // percent_affixes leads from one to the other.
  std::string_view tags; // space separated
};

// A tag may stand once for each digit kind, as dz does; a second row for the same kind would never
// be reached, since the first match wins.
constexpr AffixRow rows[] = {
    {true, "", "\u00A0%",
     "bas be br bua ca ce cs cv da de dsb dua dz en-AT en-DE en-DK en-FI en-NO en-SE es fi fo fr gl gsw hr "
     "hsb "
     "ht kl ksh lb lt mk nb nds nn no qu rn ro ru se sk sl smn sv tk tt zgh"},
    {true, "", "%",
     "de-CH de-LI es-419 es-AR es-BO es-BR es-BZ es-CL es-CO es-CR es-CU es-DO es-EC es-GT es-HN es-MX es-NI "
     "es-PA es-PE es-PR es-PY es-SV es-US es-UY es-VE fr-CH ku-Arab"},
    {true, "%\u00A0", "", "blo eu"},
    {true, "%", "", "ku tr"},
    {true, "", "\u202F%", "oc"},
    {true, "", "\u200E%\u200E", "ar"},
    {true, "", "\u066A", "ar-SA ar-SO bgn"},
    {false, "", "\u066A\u061C",
     "ar-BH ar-DJ ar-EG ar-ER ar-IL ar-IQ ar-JO ar-KM ar-KW ar-LB ar-MR ar-OM ar-PS ar-QA ar-SA ar-SD ar-SO "
     "ar-SS ar-SY ar-TD ar-YE sd sdh"},
    {false, "", "\u066A", "az-Arab bgn fa ks lrc mzn pa-Arab ps uz-Arab"},
    {false, "", "\u00A0\u066A", "ckb"},
    {false, "", "\u00A0%", "dz"},
};

bool has_tag(std::string_view tags, std::string_view tag) {
  while (!tags.empty()) {
    const std::size_t space = tags.find(' ');
    if (text::ascii_iequals(tags.substr(0, space), tag))
      return true;
    if (space == std::string_view::npos)
      break;
    tags.remove_prefix(space + 1);
  }
  return false;
}

} // namespace

PercentAffixes percent_affixes(std::string_view locale_id, bool latin_digits) {
  while (!locale_id.empty()) {
    // The full table is tried before the id is shortened, so de-CH gets its own "%" and not the
    // spaced sign of de.
    for (const AffixRow& row : rows)
      if (row.latin == latin_digits && has_tag(row.tags, locale_id))
        return {row.prefix, row.suffix};
    const std::size_t dash = locale_id.rfind('-');
    if (dash == std::string_view::npos)
      break;
    // With Latin digits "ar-EG-u-nu-latn" shrinks to ar-EG, which only a native row lists, and
    // then to ar, which matches.
    locale_id = locale_id.substr(0, dash);
  }
  return {"", "%"};
}

} // namespace tov::i18n
