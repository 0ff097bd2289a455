/*
 * Turns a language code and two mode flags into the ordered font lists that the toolkit's families
 * draw from. font_definitions starts the two generic families from the built-in font, puts the
 * fonts it finds in front and at the end appends the shared fallbacks to every family. Script
 * fallbacks come from one constant table of rows, and fonts_need_rebuild consults the same table,
 * so both agree on which languages need a script font. A font that isn't found is left out and is
 * not an error.
 */
#include "app/text/fontplan.hpp"

#include <algorithm>
#include <array>

namespace tov::text {
namespace {

constexpr std::string_view k_han_sc[] = {"zh-hans"};
constexpr std::string_view k_han_tc[] = {"zh-hant"};
constexpr std::string_view k_japanese[] = {"ja"};
constexpr std::string_view k_hangul[] = {"ko"};
// Codes are compared whole, so hi matches here but a longer form such as hi-in would match no row.
constexpr std::string_view k_indic[] = {"as", "bn", "gu", "hi", "kn", "kok", "ml",
                                        "mr", "ne", "or", "pa", "ta", "te"};
constexpr std::string_view k_southeast_asian[] = {"km", "lo", "th"};
constexpr std::string_view k_ethiopic[] = {"am"};
constexpr std::string_view k_cherokee[] = {"chr"};
// NOTE: Windows' UI font covers Arabic and Hebrew, so its table has no rows
// for them; DejaVu's Arabic lacks the Urdu and Uyghur forms, so Noto's
// Arabic and Hebrew faces join as script fonts here.
constexpr std::string_view k_arabic[] = {"ar", "fa", "ug", "ur"};
constexpr std::string_view k_hebrew[] = {"he"};

// Row order is fallback order: with all scripts on, the han-sc face comes before the japanese one
// in each list. The rows only point at the arrays above, which live as long as the program, so the
// spans handed out stay valid.
constexpr std::array k_rows{
    ScriptFontRow{"han-sc", k_han_sc},     ScriptFontRow{"han-tc", k_han_tc},
    ScriptFontRow{"japanese", k_japanese}, ScriptFontRow{"hangul", k_hangul},
    ScriptFontRow{"indic", k_indic},       ScriptFontRow{"southeast-asian", k_southeast_asian},
    ScriptFontRow{"ethiopic", k_ethiopic}, ScriptFontRow{"cherokee", k_cherokee},
    ScriptFontRow{"arabic", k_arabic},     ScriptFontRow{"hebrew", k_hebrew},
};

bool row_applies(const ScriptFontRow& row, bool all_scripts, std::string_view code) {
  return all_scripts || std::ranges::find(row.languages, code) != row.languages.end();
}

// Debian's fonts in place of the Windows files the widgets were drawn for.
constexpr std::string_view k_ui_family = "DejaVu Sans";             // segoeui.ttf, tahoma.ttf
constexpr std::string_view k_arial_family = "Liberation Sans";      // arialbd.ttf, metric-compatible
constexpr std::string_view k_design_family = "Noto Sans Arabic";    // the design themes' Persian typeface
constexpr std::string_view k_symbols_family = "Noto Sans Symbols2"; // seguisym.ttf

// Adds an empty family when the name is new. Adding can move the vector's elements, so a returned
// reference holds only until the next call that may add one; font_definitions copies the
// proportional list before it adds the named families.
std::vector<std::string>& family_list(FontDefinitions& defs, std::string_view name) {
  for (auto& [family, list] : defs.families)
    if (family == name)
      return list;
  return defs.families.emplace_back(std::string(name), std::vector<std::string>{}).second;
}

void put_first(FontDefinitions& defs, std::string_view family, const std::string& font) {
  auto& list = family_list(defs, family);
  list.insert(list.begin(), font);
}

} // namespace

std::span<const ScriptFontRow> script_font_rows() {
  return k_rows;
}

std::vector<std::string_view> script_font_families(bool all_scripts, std::string_view code) {
  std::vector<std::string_view> out;
  for (const ScriptFontRow& row : k_rows)
    if (row_applies(row, all_scripts, code))
      out.push_back(row.family);
  return out;
}

std::optional<FontFile> SystemFonts::family(std::string_view name, Weight weight) {
  auto found = find_family(name, weight);
  return found ? std::optional(*found) : std::nullopt;
}

std::optional<FontFile> SystemFonts::language(std::string_view code) {
  auto found = find_for_language(code);
  return found ? std::optional(*found) : std::nullopt;
}

const std::vector<std::string>* FontDefinitions::family(std::string_view name) const {
  for (const auto& [family, list] : families)
    if (family == name)
      return &list;
  return nullptr;
}

// The pointer leads into the vector and lasts until fonts is changed. font_definitions makes no
// entry for the built-in font, so looking up toolkit-default in its result gives null.
const InstalledFont* FontDefinitions::font(std::string_view name) const {
  const auto it = std::ranges::find(fonts, name, &InstalledFont::name);
  return it == fonts.end() ? nullptr : &*it;
}

FontDefinitions font_definitions(FontSource& source, const FontRequest& request) {
  FontDefinitions defs;
  family_list(defs, k_proportional) = {std::string(k_toolkit_default)};
  family_list(defs, k_monospace) = {std::string(k_toolkit_default)};

  const std::optional<FontFile> ui = source.family(k_ui_family, Weight::regular);
  if (ui) {
    defs.fonts.push_back({"segoe-ui", *ui, false});
    put_first(defs, k_proportional, "segoe-ui");
    put_first(defs, k_monospace, "segoe-ui");
  }

  // A named family without its font takes the proportional list as it is now.
  const std::vector<std::string> proportional = *defs.family(k_proportional);
  struct Named {
    std::string_view name;
    std::string_view font_family;
    Weight weight;
  };
  for (const Named& named :
       {Named{"tahoma", k_ui_family, Weight::regular}, Named{"tahoma-bold", k_ui_family, Weight::bold},
        Named{"arial-bold", k_arial_family, Weight::bold}}) {
    if (const auto file = source.family(named.font_family, named.weight)) {
      defs.fonts.push_back({std::string(named.name), *file, false});
      family_list(defs, named.name) = {std::string(named.name)};
    } else {
      family_list(defs, named.name) = proportional;
    }
  }

  // This has to follow the loop above, which assigns whole lists and would wipe out a face put in
  // front earlier. Each weight stands alone: with only the bold face installed, tahoma-bold and
  // arial-bold change while tahoma stays as it was.
  if (request.design_fonts) {
    const auto regular = source.family(k_design_family, Weight::regular);
    const auto bold = source.family(k_design_family, Weight::bold);
    if (regular) {
      defs.fonts.push_back({"noto-sans-arabic", *regular, false});
      put_first(defs, k_proportional, "noto-sans-arabic");
      put_first(defs, "tahoma", "noto-sans-arabic");
    }
    if (bold) {
      defs.fonts.push_back({"noto-sans-arabic-bold", *bold, false});
      put_first(defs, "tahoma-bold", "noto-sans-arabic-bold");
      put_first(defs, "arial-bold", "noto-sans-arabic-bold");
    }
  }

  std::vector<std::string> fallbacks;
  const auto add_fallback = [&](std::string name, const FontFile& file) {
    defs.fonts.push_back({name, file, true});
    fallbacks.push_back(std::move(name));
  };
  if (ui)
    add_fallback("segoe-ui-fallback", *ui);
  for (const ScriptFontRow& row : k_rows) {
    if (!row_applies(row, request.all_scripts, request.language))
      continue;
    // One Windows file covers a row; here each script has its own Noto face,
    // so a row gives one font per distinct face among the languages it needs.
    std::vector<FontFile> files;
    for (const std::string_view code : row.languages) {
      if (!request.all_scripts && code != request.language)
        continue;
      // Several languages can lead to one face, which is kept once per row; three distinct faces
      // for indic become indic, indic-1 and indic-2. Languages without a face are passed over.
      if (auto file = source.language(code); file && std::ranges::find(files, *file) == files.end())
        files.push_back(*file);
    }
    for (std::size_t i = 0; i < files.size(); ++i)
      add_fallback(i == 0 ? std::string(row.family) : std::string(row.family) + "-" + std::to_string(i),
                   files[i]);
  }
  if (const auto symbols = source.family(k_symbols_family, Weight::regular))
    add_fallback("symbols-0", *symbols);

  // Names already in a list aren't repeated. With every font found but no design fonts, English
  // ends with proportional as segoe-ui, toolkit-default, symbols-0 and tahoma as tahoma,
  // segoe-ui-fallback, symbols-0. Only a list led by segoe-ui skips the fallback copy, so a design
  // face in front brings it in.
  for (auto& [family, list] : defs.families) {
    const bool starts_with_ui = !list.empty() && list.front() == "segoe-ui";
    for (const std::string& name : fallbacks) {
      if (name == "segoe-ui-fallback" && starts_with_ui)
        continue;
      if (std::ranges::find(list, name) == list.end())
        list.push_back(name);
    }
  }
  return defs;
}

bool fonts_need_rebuild(const FontState& state, const FontRequest& request) {
  if (!state.language || state.all_scripts != request.all_scripts ||
      state.design_fonts != request.design_fonts)
    return true;
  // A row's languages may each need their own face here (Hindi and Tamil), so
  // outside all-scripts mode the code itself decides, not only the row.
  if (request.all_scripts)
    return false;
  // A code that no row lists becomes empty, so en to de compares equal and keeps the fonts, while
  // hi to en or ar to fa differs and rebuilds.
  const auto needs = [](std::string_view code) {
    return script_font_families(false, code).empty() ? std::string_view{} : code;
  };
  return needs(*state.language) != needs(request.language);
}

} // namespace tov::text
