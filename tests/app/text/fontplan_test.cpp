// The toolkit's font families: which fonts, in which order, and when they are
// built again.

#include "app/text/fontplan.hpp"

#include <map>

#include <gtest/gtest.h>

namespace tov::text {
namespace {

using Names = std::vector<std::string>;

// Fonts a test decides are installed: families by (name, bold) and the face
// found for each language code.
struct TableFonts final : FontSource {
  // An absent key means the font is not installed. Tests erase entries between calls to
  // font_definitions to see how the plan copes.
  std::map<std::pair<std::string, bool>, FontFile> families;
  // Several codes may share a face, as "hi" and "mr" do. The test with all scripts needs that to
  // show that a repeated face is added once.
  std::map<std::string, FontFile> languages;

  // Liberation Sans is entered only in bold and Noto Sans Symbols2 only in regular. The expected
  // lists below depend on exactly this set, so a font added here can change them.
  TableFonts() {
    add("DejaVu Sans", false);
    add("DejaVu Sans", true);
    add("Liberation Sans", true);
    add("Noto Sans Arabic", false);
    add("Noto Sans Arabic", true);
    add("Noto Sans Symbols2", false);
    for (const auto& [code, face] : {std::pair{"ja", "Noto Sans CJK JP"},
                                     {"hi", "Noto Sans Devanagari"},
                                     {"mr", "Noto Sans Devanagari"},
                                     {"ta", "Noto Sans Tamil"},
                                     {"fa", "Noto Sans Arabic"},
                                     {"ar", "Noto Sans Arabic"},
                                     {"he", "Noto Sans Hebrew"},
                                     {"th", "Noto Sans Thai"}})
      languages[code] = FontFile{std::string("/fonts/") + face + ".ttf", 0, face};
  }
  // The weight shows in the path but not in the family name: bold DejaVu Sans becomes
  // "/fonts/DejaVu Sans Bold.ttf" and still reports "DejaVu Sans".
  void add(const std::string& family, bool bold) {
    families[{family, bold}] = FontFile{"/fonts/" + family + (bold ? " Bold" : "") + ".ttf", 0, family};
  }
  // The weight must match as well as the name, with no substitute: regular Liberation Sans gives
  // nullopt although the bold is there.
  std::optional<FontFile> family(std::string_view name, Weight weight) override {
    const auto it = families.find({std::string(name), weight == Weight::bold});
    return it == families.end() ? std::nullopt : std::optional(it->second);
  }
  // Codes match whole, so "ja-jp" would not find the entry for "ja".
  std::optional<FontFile> language(std::string_view code) override {
    const auto it = languages.find(std::string(code));
    return it == languages.end() ? std::nullopt : std::optional(it->second);
  }
};

// An unknown family is recorded as a failure and becomes an empty list, so the caller's comparison
// fails too instead of reading through a null pointer.
Names family(const FontDefinitions& defs, std::string_view name) {
  const Names* list = defs.family(name);
  EXPECT_NE(list, nullptr) << name;
  return list ? *list : Names{};
}

TEST(FontPlan, EnglishFamiliesWithTheirFallbacks) {
  TableFonts fonts;
  const FontDefinitions defs = font_definitions(fonts, {.language = "en"});
  EXPECT_EQ(family(defs, k_proportional), (Names{"segoe-ui", "toolkit-default", "symbols-0"}));
  EXPECT_EQ(family(defs, k_monospace), (Names{"segoe-ui", "toolkit-default", "symbols-0"}));
  EXPECT_EQ(family(defs, "tahoma"), (Names{"tahoma", "segoe-ui-fallback", "symbols-0"}));
  EXPECT_EQ(family(defs, "tahoma-bold"), (Names{"tahoma-bold", "segoe-ui-fallback", "symbols-0"}));
  EXPECT_EQ(family(defs, "arial-bold"), (Names{"arial-bold", "segoe-ui-fallback", "symbols-0"}));
  ASSERT_NE(defs.font("segoe-ui-fallback"), nullptr);
  // The UI face is registered twice from one file. The fallback mark belongs to the registered
  // name, so the same face can lead one family and back up another.
  EXPECT_TRUE(defs.font("segoe-ui-fallback")->fallback);
  EXPECT_FALSE(defs.font("segoe-ui")->fallback);
  EXPECT_EQ(defs.font("segoe-ui-fallback")->file, defs.font("segoe-ui")->file);
  // The registered name and the real typeface differ: "arial-bold" is served by Liberation Sans.
  EXPECT_EQ(defs.font("arial-bold")->file.family, "Liberation Sans");
}

TEST(FontPlan, DesignThemesPutTheirTypefaceFirst) {
  TableFonts fonts;
  const FontDefinitions defs = font_definitions(fonts, {.language = "fa", .design_fonts = true});
  // The design typeface leads, then the named font, the UI fallback, the script font and the
  // symbols. "noto-sans-arabic" and "arabic" both come from Noto Sans Arabic but stay separate
  // entries, one for the theme and one for the language.
  EXPECT_EQ(family(defs, "tahoma"),
            (Names{"noto-sans-arabic", "tahoma", "segoe-ui-fallback", "arabic", "symbols-0"}));
  // A bold family takes the bold design face; the entries after the named font are the same as in
  // the regular one.
  EXPECT_EQ(family(defs, "arial-bold"),
            (Names{"noto-sans-arabic-bold", "arial-bold", "segoe-ui-fallback", "arabic", "symbols-0"}));
  EXPECT_EQ(family(defs, k_proportional)[0], "noto-sans-arabic");

  // Without the UI face the dialog family copies the proportional list,
  // behind the design typeface.
  fonts.families.erase({"DejaVu Sans", false});
  // Removing regular DejaVu Sans takes away "tahoma" and "segoe-ui" together, which leaves the
  // design face, the toolkit's own font and the symbols.
  const FontDefinitions missing = font_definitions(fonts, {.language = "en", .design_fonts = true});
  EXPECT_EQ(family(missing, "tahoma"), (Names{"noto-sans-arabic", "toolkit-default", "symbols-0"}));
}

TEST(FontPlan, MissingNamedFontsCopyTheProportionalList) {
  TableFonts fonts;
  fonts.families.erase({"Liberation Sans", true});
  fonts.families.erase({"Noto Sans Symbols2", false});
  const FontDefinitions defs = font_definitions(fonts, {.language = "en"});
  // The copy holds "segoe-ui" first, so the same bytes are not added again.
  EXPECT_EQ(family(defs, "arial-bold"), (Names{"segoe-ui", "toolkit-default"}));
  // The family can be looked up although no font is registered under its name; its list refers
  // only to other fonts.
  EXPECT_EQ(defs.font("arial-bold"), nullptr);
  EXPECT_EQ(defs.font("symbols-0"), nullptr);
}

TEST(FontPlan, ScriptFontsFollowTheLanguage) {
  TableFonts fonts;
  const FontDefinitions ja = font_definitions(fonts, {.language = "ja"});
  // The script font goes behind the UI fallback and ahead of the symbols, so Latin text keeps its
  // usual face.
  EXPECT_EQ(family(ja, "tahoma"), (Names{"tahoma", "segoe-ui-fallback", "japanese", "symbols-0"}));
  EXPECT_EQ(ja.font("japanese")->file.family, "Noto Sans CJK JP");
  // A row with no font found adds nothing.
  fonts.languages.erase("ja");
  EXPECT_EQ(family(font_definitions(fonts, {.language = "ja"}), "tahoma"),
            (Names{"tahoma", "segoe-ui-fallback", "symbols-0"}));

  // The language window open: every row, one font per distinct face.
  const FontDefinitions all = font_definitions(fonts, {.language = "en", .all_scripts = true});
  // "hi" and "mr" share Noto Sans Devanagari, which is added once as "indic"; Tamil is a second
  // face of that row and becomes "indic-1". Japanese is absent because its entry was erased above.
  EXPECT_EQ(family(all, "tahoma"), (Names{"tahoma", "segoe-ui-fallback", "indic", "indic-1",
                                          "southeast-asian", "arabic", "hebrew", "symbols-0"}));
  EXPECT_EQ(all.font("indic")->file.family, "Noto Sans Devanagari");
  EXPECT_EQ(all.font("indic-1")->file.family, "Noto Sans Tamil");
}

TEST(FontPlan, ScriptFamiliesMatchCodesExactly) {
  EXPECT_EQ(script_font_families(false, "hi"), (std::vector<std::string_view>{"indic"}));
  EXPECT_EQ(script_font_families(false, "zh-hans"), (std::vector<std::string_view>{"han-sc"}));
  // A code must equal one in a row: "zh" is not taken as "zh-hans", and upper case does not match.
  EXPECT_TRUE(script_font_families(false, "zh").empty());
  EXPECT_TRUE(script_font_families(false, "HI").empty());
  EXPECT_TRUE(script_font_families(false, "de").empty());
  // With the first argument true the language is not consulted, and each row gives one family.
  EXPECT_EQ(script_font_families(true, "de").size(), script_font_rows().size());
}

TEST(FontPlan, RebuildsOnlyWhenTheFontsWouldDiffer) {
  // The members are the language, whether all scripts were loaded, and whether the design fonts
  // were.
  const FontState english{"en", false, false};
  struct Case {
    FontState state;
    FontRequest request;
    bool rebuild;
  };
  // English to German needs no rebuild because neither language has a script row. In the last case
  // all scripts are loaded already, so moving to Japanese changes nothing.
  const Case cases[] = {
      {{}, {.language = "en"}, true}, // never built
      {english, {.language = "de"}, false},
      {english, {.language = "ja"}, true},
      {{"hi", false, false}, {.language = "ta"}, true}, // one row, another face
      {{"ja", false, false}, {.language = "en"}, true},
      {english, {.language = "en", .all_scripts = true}, true},
      {english, {.language = "en", .design_fonts = true}, true},
      {{"en", true, false}, {.language = "ja", .all_scripts = true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.state.language.value_or("none")) + " -> " + std::string(c.request.language));
    EXPECT_EQ(fonts_need_rebuild(c.state, c.request), c.rebuild);
  }
}

TEST(FontPlan, SystemFontsFindDebiansFaces) {
  // Looks up the fonts installed on the machine, so this test needs DejaVu Sans, Noto Sans Hebrew
  // and Noto Sans Arabic there.
  SystemFonts system;
  const FontDefinitions defs = font_definitions(system, {.language = "he", .design_fonts = true});
  ASSERT_NE(defs.font("segoe-ui"), nullptr);
  EXPECT_EQ(defs.font("segoe-ui")->file.family, "DejaVu Sans");
  ASSERT_NE(defs.font("hebrew"), nullptr);
  EXPECT_EQ(defs.font("hebrew")->file.family, "Noto Sans Hebrew");
  ASSERT_NE(defs.font("noto-sans-arabic"), nullptr);
  EXPECT_TRUE(std::filesystem::exists(defs.font("noto-sans-arabic")->file.path));
}

} // namespace
} // namespace tov::text
