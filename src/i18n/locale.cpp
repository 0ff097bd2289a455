/*
 * Reads locale names in both the hyphenated and the POSIX style and draws two things from them:
 * the table index of the language to show, and the preferences for number formats. For languages,
 * candidate_codes lists codes from the most specific to the most general and match_language takes
 * the first one the state holds. For numbers, locale_preferences_for builds a normalized locale
 * id, and regional_preferences then replaces the separators with those the platform reports. The
 * two system_ functions keep their first result for the whole run.
 */
#include "i18n/locale.hpp"

#include <algorithm>
#include <utility>

#include "base/ascii.hpp"
#include "base/text_case.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"

namespace tov::i18n {
namespace {

// True for an empty text, so callers check the length as well.
bool all_alpha(std::string_view text) {
  return std::all_of(text.begin(), text.end(), ascii::is_alpha);
}

bool all_alnum(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return ascii::is_alpha(c) || ascii::is_digit(c); });
}

// Pieces between separators; empty pieces are kept when asked.
std::vector<std::string> split_any(std::string_view text, std::string_view separators, bool keep_empty) {
  // With keep_empty the result has at least one piece, even for an empty text; without it the
  // result can be empty, and callers must test before using front().
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find_first_of(separators, start);
    const std::string_view piece = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (keep_empty || !piece.empty())
      pieces.emplace_back(piece);
    if (end == std::string_view::npos)
      return pieces;
    start = end + 1;
  }
}

std::string join(const std::vector<std::string>& pieces, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0)
      out += '-';
    out += pieces[i];
  }
  return out;
}

// The script a language is usually written in, where candidates of another
// script must not fall back to the bare language.
std::optional<std::string_view> usual_script(std::string_view language) {
  // A language without a row here keeps its bare code as a candidate whatever script was asked
  // for.
  static constexpr std::pair<std::string_view, std::string_view> table[] = {
      {"be", "cyrl"}, {"kk", "cyrl"}, {"ky", "cyrl"}, {"mn", "cyrl"}, {"sr", "cyrl"}, {"tg", "cyrl"},
      {"zh", "hans"}, {"az", "latn"}, {"bs", "latn"}, {"ha", "latn"}, {"ku", "latn"}, {"ms", "latn"},
      {"uz", "latn"}, {"ks", "arab"}, {"sd", "arab"}, {"ug", "arab"}, {"pa", "guru"},
  };
  for (const auto& [lang, script] : table)
    if (lang == language)
      return script;
  return std::nullopt;
}

std::vector<std::string> candidates_of(std::vector<std::string> pieces) {
  std::vector<std::string> out;
  if (pieces.empty())
    return out;
  // A copy, because pieces may be changed and moved from below.
  const std::string language = pieces.front();
  const bool has_script = pieces.size() >= 2 && pieces[1].size() == 4 && all_alpha(pieces[1]);

  // A region can imply a script. If likely_script gives arab for pa-pk, the result is pa-pk,
  // pa-arab-pk, pa-arab; the recursion ends because the inserted script makes has_script true.
  // Chinese is left to its own step below.
  if (!has_script && language != "zh" && pieces.size() >= 2 && is_region_code(pieces[1])) {
    if (const auto script = likely_script(language, pieces[1])) {
      out.push_back(join(pieces, pieces.size()));
      pieces.insert(pieces.begin() + 1, std::string(*script));
      for (std::string& c : candidates_of(std::move(pieces)))
        out.push_back(std::move(c));
      return out;
    }
  }

  // Drops one piece from the end at a time: ca-es-valencia, ca-es, ca.
  for (std::size_t n = pieces.size(); n >= 1; --n)
    out.push_back(join(pieces, n));

  // Someone who asks for an unusual script should not get the bare language in another one:
  // sr-latn-rs gives sr-latn-rs and sr-latn but not sr, which is Cyrillic. The full code contains
  // the script, so at least one candidate is left.
  if (has_script && language.size() == 2) {
    const auto usual = usual_script(language);
    if (usual && *usual != pieces[1]) {
      const std::string script = pieces[1];
      std::erase_if(out, [&](const std::string& c) {
        const auto parts = split_any(c, "-", false);
        return std::find(parts.begin(), parts.end(), script) == parts.end();
      });
    }
  }

  // Chinese without a script gets one just before the last candidate: plain zh gives zh-hans, zh,
  // and zh-tw gives zh-tw, zh-hant, zh when likely_script answers hant for tw.
  if (language == "zh" && std::none_of(pieces.begin(), pieces.end(),
                                       [](const std::string& p) { return p == "hans" || p == "hant"; })) {
    const bool traditional = std::any_of(pieces.begin() + 1, pieces.end(), [](const std::string& p) {
      return is_region_code(p) && likely_script("zh", p) == std::optional<std::string_view>("hant");
    });
    out.insert(out.end() - 1, traditional ? "zh-hant" : "zh-hans");
  }

  // Brazilian Portuguese is the last resort for other Portuguese codes: pt-pt gives pt-pt, pt,
  // pt-br.
  if (language == "pt" && std::find(out.begin(), out.end(), "pt-br") == out.end())
    out.emplace_back("pt-br");
  return out;
}

// The first `limit` characters of a text (whole UTF-8 sequences).
std::string_view first_chars(std::string_view text, std::size_t limit) {
  // Advances by decoded lengths, since a cut at a byte count could split a sequence.
  std::size_t pos = 0;
  for (std::size_t n = 0; n < limit && pos < text.size(); ++n)
    pos += utf8::decode(text, pos).length;
  return text.substr(0, pos);
}

LocalePreferences preferences_of(std::string_view language, std::string_view script, std::string_view region,
                                 std::string_view numbering) {
  LocalePreferences prefs;
  // For example ar, Arab, EG and latn give "ar-Arab-EG-u-nu-latn"; empty parts are left out
  // together with their hyphen.
  prefs.locale_id = std::string(language);
  for (std::string_view part : {script, region})
    if (!part.empty())
      prefs.locale_id.append("-").append(part);
  if (!numbering.empty())
    prefs.locale_id.append("-u-nu-").append(numbering);
  return prefs;
}

LocalePreferences fallback_preferences(std::string_view input) {
  LocalePreferences prefs;
  // C and POSIX names get a point and no grouping; for other input the defaults of
  // LocalePreferences stand.
  if (is_posix_locale(input)) {
    prefs.decimal = '.';
    prefs.group = no_separator;
  }
  return prefs;
}

// One code point, or none for an empty or longer text.
std::optional<char32_t> single_char(std::string_view text) {
  if (text.empty())
    return std::nullopt;
  const utf8::Decoded d = utf8::decode(text, 0);
  // The length test rejects longer texts by bytes, so a separator such as U+202F, three bytes but
  // one code point, still passes.
  if (!d.well_formed || d.length != text.size())
    return std::nullopt;
  return d.code_point;
}

} // namespace

std::vector<std::string> candidate_codes(std::string_view code) {
  const std::string lowered = text::ascii_lower(text::trim(code));
  // Cuts off encoding and modifier, so "pt_BR.UTF-8" becomes "pt_br", then pt-br and pt.
  std::string main = lowered.substr(0, lowered.find_first_of(".@"));
  std::replace(main.begin(), main.end(), '_', '-');
  std::vector<std::string> pieces = split_any(main, "-", false);
  if (pieces.empty())
    return {};
  // A script modifier goes right after the language, where candidates_of expects it: "sr_RS@latin"
  // becomes sr, latn, rs. Other modifiers have no effect. The early return above guarantees a
  // first piece to insert after.
  if (const std::size_t at = lowered.find('@'); at != std::string::npos) {
    const std::string_view modifier = std::string_view(lowered).substr(at + 1);
    if (modifier == "cyrillic")
      pieces.insert(pieces.begin() + 1, "cyrl");
    else if (modifier == "latin")
      pieces.insert(pieces.begin() + 1, "latn");
  }
  return candidates_of(std::move(pieces));
}

std::optional<std::size_t> match_language(const TranslationState& state, std::string_view code) {
  const std::vector<std::string> candidates = candidate_codes(code);
  if (candidates.empty())
    return std::nullopt;
  // "C.UTF-8" has already been cut to "c" here. These names stand for no language, so they settle
  // on English instead of going on to the next preference.
  if (candidates.front() == "posix" || candidates.front() == "c")
    return english_index;
  for (const std::string& candidate : candidates) {
    if (candidate == "pseudo")
      continue;
    if (const FoundLanguage found = find_language(state, candidate); found.found)
      return found.index;
  }
  return std::nullopt;
}

std::size_t first_matching_language(const TranslationState& state, const std::vector<std::string>& codes) {
  // The order of the codes counts for more than an exact match: for fr-ca then de, a table with fr
  // and de gives fr.
  for (const std::string& code : codes)
    if (const auto index = match_language(state, code))
      return *index;
  return english_index;
}

bool is_posix_locale(std::string_view text) {
  // Compares the whole name before the encoding or modifier, so "C.UTF-8" matches and "ca" does
  // not.
  const std::string_view main = text.substr(0, text.find_first_of("@."));
  return text::ascii_iequals(main, "c") || text::ascii_iequals(main, "posix");
}

LocalePreferences locale_preferences_for(std::string_view input) {
  // Bounds the work on overlong names; what lies beyond 64 characters is ignored.
  input = first_chars(input, 64);
  const std::size_t at = input.find('@');
  const std::string_view main = input.substr(0, at);
  const std::optional<std::string_view> modifier =
      at == std::string_view::npos ? std::nullopt : std::optional(input.substr(at + 1));
  const std::string_view code = text::trim(main.substr(0, main.find('.')));
  if (is_posix_locale(code))
    return fallback_preferences(input);

  // Empty pieces are kept so that front() exists even for an empty name and "-US" is seen to lack
  // a language; both fail the length test that follows.
  const std::vector<std::string> pieces = split_any(code, "-_", true);
  if (pieces.front().size() < 2 || pieces.front().size() > 3 || !all_alpha(pieces.front()))
    return fallback_preferences(input);
  const std::string language = text::ascii_lower(pieces.front());
  std::string script;
  std::string region;
  std::vector<std::pair<std::string, std::string>> pairs;

  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const std::string& piece = pieces[i];
    if (piece.size() == 1) {
      // A singleton other than u ends the reading, so that what follows it is not mistaken for a
      // script or region.
      if (piece != "u" && piece != "U")
        break;
      // Keywords of the "u" extension up to the next singleton.
      std::optional<std::string> key;
      // A two-character piece names a key and the next longer piece is its value:
      // "ar-EG-u-nu-latn" yields the pair nu, latn. The exchange clears the key, so further pieces
      // of the same value are dropped.
      for (++i; i < pieces.size() && pieces[i].size() != 1; ++i) {
        if (pieces[i].size() == 2)
          key = text::ascii_lower(pieces[i]);
        else if (key)
          pairs.emplace_back(*std::exchange(key, std::nullopt), text::ascii_lower(pieces[i]));
      }
      break;
    }
    // Once a region is known, later pieces are skipped, but a singleton is still seen because its
    // test comes first.
    if (!region.empty())
      continue;
    if (piece.size() == 4 && all_alpha(piece) && script.empty()) {
      script = text::ascii_lower(piece);
      script[0] = ascii::upper(script[0]);
    } else if (is_region_code(piece)) {
      region = text::ascii_upper(piece);
    }
  }

  // Takes "key=value" items separated by semicolons as well as the bare words latin and cyrillic,
  // which override a script given in the code.
  if (modifier) {
    for (const std::string& piece : split_any(*modifier, ";", true)) {
      if (const std::size_t eq = piece.find('='); eq != std::string::npos)
        pairs.emplace_back(text::ascii_lower(text::trim(std::string_view(piece).substr(0, eq))),
                           text::ascii_lower(text::trim(std::string_view(piece).substr(eq + 1))));
      else if (text::ascii_iequals(piece, "latin"))
        script = "Latn";
      else if (text::ascii_iequals(piece, "cyrillic"))
        script = "Cyrl";
    }
  }

  std::string numbering;
  // Later pairs win, and those of the modifier come last: "ar-u-nu-arab@numbers=latn" ends with
  // latn. An rg value replaces the region, so "en-GB-u-rg-uszzzz" gives US.
  for (const auto& [key, value] : pairs) {
    if ((key == "nu" || key == "numbers") && value.size() >= 3 && value.size() <= 8 && all_alnum(value))
      numbering = value;
    else if (key == "rg" && value.size() == 6 && value.ends_with("zzzz") && all_alpha(value.substr(0, 2)))
      region = text::ascii_upper(value.substr(0, 2));
  }
  // Done after the pairs, so that it fills in only when neither the code nor rg gave a region.
  if (region.empty() && language == "en")
    region = "US";
  return preferences_of(language, script, region, numbering);
}

LocalePreferences regional_preferences(std::string_view locale_name,
                                       const std::optional<platform::NumberSeparators>& separators) {
  LocalePreferences prefs = locale_preferences_for(locale_name);
  // Overwrites whatever the name implied, so even for "C" the separators come from the platform's
  // answer alone.
  prefs.decimal = no_separator;
  prefs.group = unset_separator;
  if (!separators)
    return prefs;
  prefs.decimal = single_char(separators->decimal).value_or(no_separator);
  // An empty group text means that digits are not grouped, which is kept apart from a text that is
  // not a single character and so counts as unset.
  if (separators->group.empty())
    prefs.group = no_separator;
  else
    prefs.group = single_char(separators->group).value_or(unset_separator);
  return prefs;
}

std::string regional_locale_name(const platform::EnvReader& env) {
  std::string name = platform::locale_name_for(env, "LC_NUMERIC");
  // The first preferred UI language stands in when no numeric locale is named; with neither, the
  // name stays empty.
  if (name.empty()) {
    const std::vector<std::string> languages = platform::preferred_ui_languages(env);
    if (!languages.empty())
      name = languages.front();
  }
  return name;
}

LocalePreferences read_regional_settings(const platform::EnvReader& env) {
  const std::string name = regional_locale_name(env);
  // An empty name skips the platform query, and regional_preferences then returns fallback values
  // without separators.
  const std::optional<platform::NumberSeparators> separators =
      name.empty() ? std::nullopt : platform::locale_number_separators(name);
  return regional_preferences(name, separators);
}

const std::string& system_locale_name() {
  // Initialized once, even with several threads calling; later changes to the environment do not
  // show, and the reference stays valid.
  static const std::string name = regional_locale_name(platform::process_environment());
  return name;
}

const LocalePreferences& system_locale_preferences() {
  // Works out the name anew instead of using system_locale_name, so each of the two reads the
  // environment at its own first call.
  static const LocalePreferences prefs = read_regional_settings(platform::process_environment());
  return prefs;
}

} // namespace tov::i18n
