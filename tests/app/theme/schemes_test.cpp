// Base16 schemes and pywal's colours file turned into theme documents.

#include "app/theme/schemes.hpp"

#include <gtest/gtest.h>

#include "app/theme/palette.hpp"

namespace tov::schemes {
namespace {

using theme::rgba;

// Every required colour, readable on its background, each line as given.
std::string scheme_with(std::string_view extra_first, std::string_view extra_last = "") {
  return std::string(extra_first) +
         "base00: \"1d2021\"\nbase01: \"282828\"\nbase04: \"bdae93\"\nbase05: \"ebdbb2\"\n"
         "base08: \"fb4934\"\nbase0A: \"fabd2f\"\nbase0B: \"b8bb26\"\nbase0D: \"83a598\"\n" +
         std::string(extra_last);
}

TEST(Base16, ColourSpellingsReadTheSame) {
  for (const char* value : {"ebdbb2", "#ebdbb2", "\"EBDBB2\"", "'#ebdbb2'", "ebdbb2 # comment"}) {
    auto scheme = read_base16(scheme_with("", std::string("base05: ") + value + "\n"));
    ASSERT_TRUE(scheme) << value << ": " << scheme.error();
    EXPECT_EQ(scheme->colours.text, rgba(0xEBDBB2FF)) << value;
  }
  EXPECT_EQ(parse_scheme_color("fff"), theme::k_white);
  EXPECT_EQ(read_base16(scheme_with("", "base05: ebdbb2#x\n")).error(),
            "line 9: base05: ebdbb2#x is not a colour");
}

TEST(Base16, NestedPaletteFormAndNames) {
  auto nested =
      read_base16("scheme: \"Old\"\nauthor: x\npalette:\n  base00: \"1d2021\"\n  base01: \"282828\"\n"
                  "  base04: \"bdae93\"\n  base05: \"ebdbb2\"\n  base08: \"fb4934\"\n  base0A: \"fabd2f\"\n"
                  "  base0B: \"b8bb26\"\n  base0D: \"83a598\"\n  name: ignored\nname: \"New\"\n");
  ASSERT_TRUE(nested) << nested.error();
  EXPECT_EQ(nested->name, "New");
  EXPECT_EQ(nested->colours.accent, rgba(0x83A598FF));
  // The same keys indented without "palette:" above them are not read.
  EXPECT_EQ(read_base16("scheme: x\n  base00: \"1d2021\"\n").error(),
            "not a Base16 scheme: no base00 to base0F");
  EXPECT_EQ(read_base16(scheme_with("scheme: Only\n"))->name, "Only");
  EXPECT_EQ(read_base16(scheme_with("\xEF\xBB\xBF---\r\n"))->name, "");
}

struct Base16Error {
  const char* name;
  std::string text;
  const char* message;
};

class Base16Refusal : public testing::TestWithParam<Base16Error> {};

TEST_P(Base16Refusal, FailsWithItsLine) {
  auto scheme = read_base16(GetParam().text);
  ASSERT_FALSE(scheme);
  EXPECT_EQ(scheme.error(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Base16Refusal,
    testing::Values(Base16Error{"no_colon", "# c\n\nscheme x\n", "line 3: not a key: value line"},
                    Base16Error{"open_quote", "base00: \"1d2021\n", "line 1: a quote isn't closed"},
                    Base16Error{"after_quote", "base00: \"1d2021\" x\n", "line 1: text after a quoted value"},
                    Base16Error{"four_digits", "base00: 1d20\n", "line 1: base00: 1d20 is not a colour"},
                    Base16Error{"eight_digits", "base0f: 1d2021ff\n",
                                "line 1: base0f: 1d2021ff is not a colour"},
                    Base16Error{"no_base", "scheme: x\n", "not a Base16 scheme: no base00 to base0F"},
                    Base16Error{"lacking",
                                "base00: 000000\nbase01: 000000\nbase05: ffffff\nbase08: ff0000\n"
                                "base0A: ffff00\nbase0B: 00ff00\nbase10: 123456\n",
                                "the scheme lacks base04, base0D"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Base16, WeakTextIsCorrectedWithANote) {
  // base05 almost the background: the text is made to read, one note says so.
  auto parsed = parse_theme_text("dim.yaml", scheme_with("", "base05: \"2a2a2a\"\n"));
  ASSERT_TRUE(parsed) << parsed.error();
  ASSERT_EQ(parsed->notes.size(), 1u);
  EXPECT_TRUE(parsed->notes[0].starts_with("contrast: text #2a2a2a made #")) << parsed->notes[0];
  EXPECT_TRUE(parsed->notes[0].ends_with(" to read at 4.5:1")) << parsed->notes[0];
  auto text = palette::parse_hex_color(parsed->document["seeds"]["text"].get<std::string>());
  for (auto against : {rgba(0x282828FF), rgba(0x1D2021FF)})
    EXPECT_GE(palette::contrast(*text, against), 4.5F);
  EXPECT_EQ(parsed->document["name"], "dim");
  EXPECT_EQ(parsed->document["inherits"], "classic");
}

const char* k_pywal = R"({"wallpaper": "/home/u/Pictures/lake.jpg",
  "special": {"background": "#101418", "foreground": "#d8dee9", "cursor": "#d8dee9"},
  "colors": {"color0": "#101418", "color1": "#bf616a", "color2": "#a3be8c", "color3": "#ebcb8b",
             "color4": "#81a1c1", "color8": "#8a93a3"}})";

TEST(Pywal, ColoursBecomeSeeds) {
  auto parsed = parse_theme_text("/c/wal/colors.json", k_pywal);
  ASSERT_TRUE(parsed) << parsed.error();
  const Document& doc = parsed->document;
  EXPECT_EQ(doc["name"], "pywal: lake.jpg");
  EXPECT_EQ(doc["seeds"]["surface"], "#101418");
  EXPECT_EQ(doc["seeds"]["background"],
            palette::color_hex(palette::mix(rgba(0x101418FF), rgba(0xD8DEE9FF), 0.04F)));
  EXPECT_EQ(doc["seeds"]["accent"], doc["seeds"]["selection"]);
  EXPECT_EQ(doc["colors"]["text.muted"], "#8a93a3");
  EXPECT_EQ(doc["seeds"]["error"], "#bf616a");
}

TEST(Pywal, RefusalsAndNames) {
  auto fails = [](std::string_view text) { return parse_theme_text("c.json", text).error(); };
  EXPECT_EQ(fails(R"({"special": {"background": "#000000", "foreground": "#ffffff"}})"),
            "c.json: pywal's colours lack colors.color1, colors.color2, colors.color3, colors.color4");
  EXPECT_EQ(
      fails(R"({"special": {}, "colors": {"color0": "#000000"}})"),
      "c.json: pywal's colours lack special.background, special.foreground, colors.color1, colors.color2, "
      "colors.color3, colors.color4");
  EXPECT_EQ(fails(R"({"special": {"background": 5}})"), "c.json: special.background: 5 is not a colour");
  auto none = parse_theme_text("c.json", R"({"wallpaper": "None", "special": {"background": "#000000",
    "foreground": "#ffffff"}, "colors": {"color1": "#ff0000", "color2": "#00ff00", "color3": "#ffff00",
    "color4": "#8080ff"}})");
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(none->document["name"], "pywal");
}

TEST(ThemeText, OtherJsonAndTomlPassThrough) {
  auto json = parse_theme_text("t.JSON", R"({"colors": {"window": "#000000"}})");
  ASSERT_TRUE(json);
  EXPECT_EQ(json->document, Document::parse(R"({"colors": {"window": "#000000"}})"));
  EXPECT_TRUE(json->notes.empty());
  auto toml = parse_theme_text("noext", "name = \"x\"");
  ASSERT_TRUE(toml);
  EXPECT_EQ(toml->document["name"], "x");
}

} // namespace
} // namespace tov::schemes
