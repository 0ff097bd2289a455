// Theme documents read into theme records: every bad key or value becomes one
// warning and leaves the theme as it was.

#include "app/theme/reader.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "app/theme/palette.hpp"

namespace tov::themefile {
namespace {

using theme::rgba;
using theme::Role;
using theme::Size;
using theme::Theme;

Document toml(std::string_view text) {
  auto doc = parse_toml(text);
  EXPECT_TRUE(doc) << doc.error();
  return doc ? *doc : Document::object();
}

// The classic theme with `text` applied, and the warnings.
std::pair<Theme, Warnings> applied(std::string_view text) {
  Theme theme = theme::classic_theme();
  Warnings warnings;
  apply_document(toml(text), theme, warnings);
  return {theme, warnings};
}

struct BadCase {
  const char* name;
  const char* toml;
  const char* warning;
};

class BadDocument : public testing::TestWithParam<BadCase> {};

TEST_P(BadDocument, WarnsOnceAndChangesNothing) {
  auto [theme, warnings] = applied(GetParam().toml);
  EXPECT_EQ(warnings, Warnings{GetParam().warning});
  EXPECT_EQ(theme, theme::classic_theme());
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadDocument,
    testing::Values(
        BadCase{"unknown_key", "colour = 1", "colour: not a theme key"},
        BadCase{"contrast_word", "contrast = \"High\"", R"(contrast: "normal" or "high")"},
        BadCase{"contrast_number", "contrast = 1", R"(contrast: "normal" or "high")"},
        BadCase{"icons_word", "icons = \"blue\"", R"(icons: "blue" is not color, mono or accent)"},
        BadCase{"icon_set_number", "icon-set = 5", "icon-set: a set's name"},
        BadCase{"icon_set_escapes", "icon-set = \"../../x\"", "icon-set: a set's name"},
        BadCase{"icon_set_separator", "icon-set = \"a/b\"", "icon-set: a set's name"},
        BadCase{"controls_text", "controls = \"x\"", "controls: not a table"},
        BadCase{"control_capital", "[controls]\nbutton = \"Aero\"",
                R"(controls.button: "Aero" is not a style of it)"},
        BadCase{"control_unknown", "[controls]\nknob = \"fluent\"",
                R"(controls.knob: "fluent" is not a style of it)"},
        BadCase{"control_number", "[controls]\nbutton = 1", "controls.button: 1 is not a style of it"},
        BadCase{"seeds_text", "seeds = \"x\"", "seeds: not a table"},
        BadCase{"seed_unknown", "[seeds]\nbackdrop = \"#000000\"", "seeds.backdrop: not a seed"},
        BadCase{"seed_bad_colour", "[seeds]\naccent = \"blue\"", R"(seeds.accent: "blue" is not a colour)"},
        BadCase{"sizes_text", "sizes = 3", "sizes: not a table"},
        BadCase{"size_over", "[sizes]\nradius = 400.5", "sizes.radius: 400.5 is not a size"},
        BadCase{"size_negative", "[sizes]\nradius = -1", "sizes.radius: -1 is not a size"},
        BadCase{"size_text", "[sizes]\nradius = \"3\"", R"(sizes.radius: "3" is not a size)"},
        BadCase{"size_nan", "[sizes]\nradius = nan", "sizes.radius: null is not a size"},
        BadCase{"size_unknown", "[sizes]\nwidth = 3", "sizes.width: not a size"},
        BadCase{"size_unknown_over", "[sizes]\nwidth = 900", "sizes.width: 900 is not a size"},
        BadCase{"colors_text", "colors = 1", "colors: not a table"},
        BadCase{"colour_bad", "[light]\nwindow = \"#F0F\"",
                R"(light.window: "#F0F" is not a colour (#rrggbb or #rrggbbaa))"},
        BadCase{"colour_unknown", "[dark]\nwindows = \"#000000\"", "dark.windows: not a colour role"},
        BadCase{"flag_text", "[light]\ndark = \"yes\"", "light.dark: true or false"},
        BadCase{"ramp_short", "[light]\n\"segments.done\" = [\"#000000\",\"#000000\"]",
                "light.segments.done: one colour or a list of 13 colours"},
        BadCase{"ramp_number", "[light]\n\"segments.done\" = 5",
                "light.segments.done: one colour or a list of 13 colours"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ThemeDocument, ABadFlatSeedWarnsOnceForBothModes) {
  auto [theme, warnings] = applied("[seeds]\naccent = 5\n");
  EXPECT_EQ(warnings, Warnings{"seeds.accent: 5 is not a colour"});
}

TEST(ThemeDocument, ADarkSeedTableReDerivesOnlyTheDarkPalette) {
  auto [theme, warnings] = applied("[seeds]\nlight = \"ignored\"\n[seeds.dark]\naccent = \"#ff0000\"\n");
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(theme.light, theme::classic_theme().light);
  // Derived as a whole: the classic dark ramps and flags are gone.
  EXPECT_NE(theme.dark[theme::Ramp::segments_done], theme::classic_theme().dark[theme::Ramp::segments_done]);
  EXPECT_FALSE(theme.dark.focus_line_straight);
  EXPECT_TRUE(theme.dark.dark);
}

TEST(ThemeDocument, KeysApplyInByteOrder) {
  auto [theme, warnings] = applied(R"(
contrast = "high"
[colors]
window = "#111111"
[light]
window = "#222222"
"text.muted" = "#abcdef"
)");
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(theme.light[Role::window], rgba(0x222222FF)); // "light" after "colors"
  EXPECT_EQ(theme.dark[Role::window], rgba(0x111111FF));
  EXPECT_EQ(theme.light[Role::text_muted], rgba(0xABCDEFFF));          // explicit beats high contrast
  EXPECT_EQ(theme.light[Role::field_border], theme.light[Role::text]); // high contrast applied
}

TEST(ThemeDocument, GoodValues) {
  auto [theme, warnings] = applied(R"(
icons = "colour"
icon-mono = 5
[controls]
group = "card"
[sizes]
radius = 400
"radius.popup" = 4.5
[light]
"segments.done" = "#ff0000"
"list.marquee" = "FF800080"
tree-chevrons = true
)");
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  EXPECT_EQ(theme.icons, 0);
  EXPECT_EQ(theme.controls[theme::Control::group], 1);
  EXPECT_EQ(theme.sizes[Size::radius], 400);
  EXPECT_EQ(theme.sizes[Size::radius_popup], 4.5F);
  for (auto c : theme.light[theme::Ramp::segments_done])
    EXPECT_EQ(c, rgba(0xFF0000FF));
  EXPECT_EQ(theme.light[Role::list_marquee], rgba(0x80400080));
  EXPECT_TRUE(theme.light.tree_chevrons);
}

TEST(ThemeSource, FailuresGiveTheClassicTheme) {
  for (const char* source : {"not toml [", "inherits = 5", "inherits = \"x\"", "inherits = \"metro\""}) {
    const Theme theme = read_theme("x", source);
    EXPECT_EQ(theme, theme::classic_theme()) << source;
    EXPECT_EQ(theme.id, "classic");
  }
  EXPECT_EQ(read_theme("x", "inherits = \"classic\"\nname = 5").name, "x");
}

TEST(ThemeRecord, EqualityEdges) {
  Theme a = theme::classic_theme();
  Theme b = a;
  EXPECT_EQ(a, b);
  a.sizes[Size::border] = b.sizes[Size::border] = std::nanf("");
  EXPECT_NE(a, b);
  Theme c = theme::classic_theme();
  Theme d = c;
  d.icon_set = "";
  EXPECT_NE(c, d);
}

// A list of theme values as colours: it stops at the first that is not one.
TEST(ThemeReader, ColorsOfStopsAtTheFirstValueThatIsNotAColour) {
  struct Case {
    const char* json;
    std::size_t count;
    bool failed;
  };
  const Case cases[] = {
      {R"(["#102030", "405060ff"])", 2, false},
      {R"([])", 0, false},
      {R"(["#102030", 5, "#405060"])", 1, true},
      {R"(["#1020", "#405060"])", 0, true},
  };
  for (const auto& c : cases) {
    bool failed = false;
    const auto colors = colors_of(Document::parse(c.json), failed);
    EXPECT_EQ(colors.size(), c.count) << c.json;
    EXPECT_EQ(failed, c.failed) << c.json;
  }
  bool failed = false;
  EXPECT_EQ(colors_of(Document::parse(R"(["#102030"])"), failed).front(),
            (theme::Color{0x10, 0x20, 0x30, 255}));
}

} // namespace
} // namespace tov::themefile
