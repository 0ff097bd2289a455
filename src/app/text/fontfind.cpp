/*
 * Asks fontconfig for an installed font by family, by language or by character, and returns its
 * file, face index and family name. Each search starts from `upright_pattern`; `find_family` takes
 * the single best match, while the other two pass a coverage test to `best_of`, which walks the
 * sorted candidates. Fontconfig ranks by closeness and may offer a font that lacks what was asked,
 * so the answers are checked here before they are accepted.
 */
#include "app/text/fontfind.hpp"

#include <memory>

#include <fontconfig/fontconfig.h>

#include "base/text_case.hpp"

namespace tov::text {
namespace {

struct PatternFree {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontSetFree {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct CharSetFree {
  void operator()(FcCharSet* s) const { FcCharSetDestroy(s); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;

// NOTE: FcInit is not safe to race; a function-local static loads the
// configuration once, after which fontconfig's lookups may run on any thread.
FcConfig* config() {
  // Null when loading fails, which each public search checks before using it. The configuration is
  // kept until the process ends.
  static FcConfig* const loaded = FcInitLoadConfigAndFonts();
  return loaded;
}

const FcChar8* u8(const char* s) {
  return reinterpret_cast<const FcChar8*>(s);
}

// These are wishes that steer the ranking, not filters; `best_of` tests slant and weight again on
// each candidate.
Pattern upright_pattern(Weight weight) {
  Pattern p(FcPatternCreate());
  FcPatternAddInteger(p.get(), FC_WEIGHT, weight == Weight::bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(p.get(), FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddInteger(p.get(), FC_WIDTH, FC_WIDTH_NORMAL);
  FcPatternAddBool(p.get(), FC_SCALABLE, FcTrue);
  return p;
}

std::string string_of(FcPattern* font, const char* object) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(font, object, 0, &value) != FcResultMatch || value == nullptr)
    return {};
  // Copied into a string, because fontconfig's pointer belongs to the pattern and dies with it.
  return reinterpret_cast<const char*>(value);
}

std::expected<FontFile, TextError> file_of(FcPattern* font) {
  FontFile file;
  file.path = string_of(font, FC_FILE);
  file.family = string_of(font, FC_FAMILY);
  // A font without a path cannot be opened and counts as not found; a missing family name or index
  // is tolerated.
  if (file.path.empty())
    return std::unexpected(TextError::font_not_found);
  int index = 0;
  if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch)
    file.index = index;
  return file;
}

bool upright_regular(FcPattern* font, Weight weight) {
  // The values assumed when the font does not state a plain integer: it then passes as upright and
  // regular.
  int slant = FC_SLANT_ROMAN;
  int w = FC_WEIGHT_REGULAR;
  FcPatternGetInteger(font, FC_SLANT, 0, &slant);
  FcPatternGetInteger(font, FC_WEIGHT, 0, &w);
  // Two classes only: a medium face counts as regular, a semibold one as bold.
  const bool bold = w >= FC_WEIGHT_DEMIBOLD;
  return slant == FC_SLANT_ROMAN && bold == (weight == Weight::bold);
}

// Debian's Noto Sans faces, one per script, are drawn to match each other;
// the first face that merely covers a script may be a serif or a display face.
bool preferred(FcPattern* font) {
  // The trailing space matters: "Noto Sans Arabic" qualifies, plain "Noto Sans" does not.
  return string_of(font, FC_FAMILY).starts_with("Noto Sans ");
}

// The sorted candidates for a pattern: the best match first.
std::unique_ptr<FcFontSet, FontSetFree> sorted(FcPattern* pattern) {
  // Fontconfig expects both substitutions, in this order, before a sort or a match: the user's
  // rules first, then defaults for what is still unset.
  FcConfigSubstitute(config(), pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // `FcFalse` turns trimming off. With it on, fonts adding no characters beyond those ranked
  // earlier would be left out, and a suitable face could be among them.
  return std::unique_ptr<FcFontSet, FontSetFree>(FcFontSort(config(), pattern, FcFalse, nullptr, &result));
}

// The first of fontconfig's sorted candidates that `covers` accepts in the
// asked weight, upright: a Noto Sans face when one qualifies, else the best.
template <typename Covers>
std::expected<FontFile, TextError> best_of(FcPattern* pattern, Weight weight, Covers covers) {
  // The set owns its patterns and lives until the return, by which time `file_of` has copied the
  // strings.
  const auto set = sorted(pattern);
  if (!set)
    return std::unexpected(TextError::font_not_found);
  FcPattern* any = nullptr;
  for (int i = 0; i < set->nfont; ++i) {
    FcPattern* font = set->fonts[i];
    if (!covers(font) || !upright_regular(font, weight))
      continue;
    // Ends the search at once, so a Noto Sans face ranked eighth still wins over another accepted
    // face ranked first.
    if (preferred(font))
      return file_of(font);
    if (any == nullptr)
      any = font;
  }
  if (any == nullptr)
    return std::unexpected(TextError::font_not_found);
  return file_of(any);
}

} // namespace

std::expected<FontFile, TextError> find_family(std::string_view family, Weight weight) {
  if (config() == nullptr)
    return std::unexpected(TextError::font_not_found);
  Pattern pattern = upright_pattern(weight);
  // A `string_view` need not end in a null character, which fontconfig requires.
  const std::string name(family);
  FcPatternAddString(pattern.get(), FC_FAMILY, u8(name.c_str()));
  FcConfigSubstitute(config(), pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  Pattern match(FcFontMatch(config(), pattern.get(), &result));
  // Fontconfig substitutes another font for a family that is not installed, so the name is
  // compared, ignoring ASCII case. The weight is not checked: a family without a bold face can
  // answer with its nearest one.
  if (!match || !ascii_iequals(string_of(match.get(), FC_FAMILY), family))
    return std::unexpected(TextError::font_not_found);
  return file_of(match.get());
}

std::expected<FontFile, TextError> find_for_language(std::string_view language, Weight weight) {
  if (config() == nullptr)
    return std::unexpected(TextError::font_not_found);
  const std::string lang(language);
  Pattern pattern = upright_pattern(weight);
  FcPatternAddString(pattern.get(), FC_LANG, u8(lang.c_str()));
  return best_of(pattern.get(), weight, [&lang](FcPattern* font) {
    // Points into the font's pattern and is not freed here.
    FcLangSet* langs = nullptr;
    // Only an exact match counts: a font that lists the language just for another territory is
    // passed over.
    return FcPatternGetLangSet(font, FC_LANG, 0, &langs) == FcResultMatch &&
           FcLangSetHasLang(langs, u8(lang.c_str())) == FcLangEqual;
  });
}

std::expected<FontFile, TextError> find_for_char(char32_t c) {
  if (config() == nullptr)
    return std::unexpected(TextError::font_not_found);
  Pattern pattern = upright_pattern(Weight::regular);
  std::unique_ptr<FcCharSet, CharSetFree> chars(FcCharSetCreate());
  FcCharSetAddChar(chars.get(), c);
  // The pattern takes its own reference to the set, so `chars` still frees ours.
  FcPatternAddCharSet(pattern.get(), FC_CHARSET, chars.get());
  return best_of(pattern.get(), Weight::regular, [c](FcPattern* font) {
    FcCharSet* has = nullptr;
    // The character set in the pattern only affects the ranking, so each candidate is asked for
    // the character itself.
    return FcPatternGetCharSet(font, FC_CHARSET, 0, &has) == FcResultMatch && FcCharSetHasChar(has, c);
  });
}

} // namespace tov::text
