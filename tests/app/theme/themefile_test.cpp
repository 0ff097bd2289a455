// Theme files in the themes folder: writing and reading them back, loading
// with parents, every refusal, and the list for the menus.

#include "app/theme/themefile.hpp"

#include <gtest/gtest.h>

#include "app/icons/folder_set.hpp"
#include "app/icons/registry.hpp"
#include "app/theme/builtin.hpp"
#include "app/theme/palette.hpp"
#include "app/theme/schemes.hpp"
#include "theme_support.hpp"

namespace tov::themefile {
namespace {

using theme::rgba;
using theme::Role;
using theme::Theme;
using theme::ThemeFolder;

// A theme unlike the classic one in every part a file can hold.
Theme sample_theme() {
  Theme t = *theme::builtin_theme("luna");
  t.id = "sample";
  t.name = "Sample \"quoted\" ✓";
  t.icons = 2;
  t.sizes[theme::Size::chevron_width] = 1.7F;
  t.light[Role::list_marquee] = palette::premultiply(rgba(0x3399FFFF), 64);
  t.dark.access_keys_always = true;
  return t;
}

struct FormatCase {
  const char* ext;
  std::string (*write)(const Document&);
};

class RoundTrip : public testing::TestWithParam<FormatCase> {};

TEST_P(RoundTrip, WriteThenLoadGivesTheSameTheme) {
  ThemeFolder folder;
  const Theme theme = sample_theme();
  folder.write(std::string("sample") + GetParam().ext, GetParam().write(theme_document(theme)));
  auto loaded = load_theme(folder.path(), "sample", std::nullopt);
  ASSERT_TRUE(loaded) << loaded.error().text;
  EXPECT_TRUE(loaded->warnings.empty()) << loaded->warnings.front();
  EXPECT_EQ(loaded->theme, theme);
}

// A theme's own icons folder becomes its icon set, unless the document names
// one; a folder with no icon this program knows warns and keeps the parent's.
TEST(ThemeIconFolder, RegistersTheFolderOrWarns) {
  const struct {
    const char* name;
    const char* document;
    const char* icon_file; // under "<id>/icons/16/"
    bool registered;
    bool warned;
  } cases[] = {
      {"known icon", R"({"inherits":"classic"})", "tb-stop.svg", true, false},
      {"no known icon", R"({"inherits":"classic"})", "not-an-icon.svg", false, true},
      {"document names a set", R"({"icon-set":"metro"})", "tb-stop.svg", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ThemeFolder folder;
    const std::string id = std::string("iconed-") + std::to_string(&c - cases);
    folder.write(id + ".json", c.document);
    folder.write(id + "/icons/16/" + c.icon_file, "<svg/>");
    auto loaded = load_theme(folder.path(), id, std::nullopt, themeicons::register_icon_set);
    ASSERT_TRUE(loaded) << loaded.error().text;
    EXPECT_EQ(loaded->theme.icon_set == id, c.registered);
    EXPECT_EQ(bool(themeicons::icon_cache_lock()->find(id)), c.registered);
    const bool warned = std::ranges::find(loaded->warnings, "icons: no icon TOV knows in the folder") !=
                        loaded->warnings.end();
    EXPECT_EQ(warned, c.warned);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, RoundTrip,
                         testing::Values(FormatCase{".toml", to_toml}, FormatCase{".json", to_json}),
                         [](const auto& info) { return std::string(info.param.ext + 1); });

TEST(RoundTrip, Base16SchemeWrittenAndReadBack) {
  ThemeFolder folder;
  const schemes::SchemeColours colours{.background = rgba(0x282828FF),
                                       .surface = rgba(0x1D2021FF),
                                       .header = rgba(0x282828FF),
                                       .text = rgba(0xEBDBB2FF),
                                       .muted = rgba(0xBDAE93FF),
                                       .accent = rgba(0x83A598FF),
                                       .error = rgba(0xFB4934FF),
                                       .warning = rgba(0xFABD2FFF),
                                       .success = rgba(0xB8BB26FF)};
  const std::string text = schemes::write_base16(colours, "Gruvbox dark");
  auto scheme = schemes::read_base16(text);
  ASSERT_TRUE(scheme) << scheme.error();
  EXPECT_EQ(scheme->colours, colours);
  EXPECT_EQ(scheme->name, "Gruvbox dark");
  // And as a theme file: both modes derive from the same seeds, muted set by hand.
  folder.write("gruvbox.yaml", text);
  auto loaded = load_theme(folder.path(), "gruvbox", std::nullopt);
  ASSERT_TRUE(loaded) << loaded.error().text;
  EXPECT_TRUE(loaded->warnings.empty()) << loaded->warnings.front();
  EXPECT_EQ(loaded->theme.name, "Gruvbox dark");
  EXPECT_EQ(loaded->theme.light, loaded->theme.dark);
  EXPECT_EQ(loaded->theme.light[Role::window], colours.background);
  EXPECT_EQ(loaded->theme.light[Role::text_muted], colours.muted);
  EXPECT_TRUE(loaded->theme.light.dark);
}

struct RefusalCase {
  const char* name;
  const char* file; // written into the themes folder; empty: none
  const char* text;
  const char* id;
  LoadErrorKind kind;
  const char* message; // "{path}" stands for the file's path
};

class Refusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, GivesItsErrorAndNoTheme) {
  const RefusalCase& c = GetParam();
  ThemeFolder folder;
  std::string path;
  if (*c.file)
    path = folder.write(c.file, c.text).string();
  auto loaded = load_theme(folder.path(), c.id, std::nullopt);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().kind, c.kind);
  std::string message = c.message;
  if (auto at = message.find("{path}"); at != std::string::npos)
    message.replace(at, 6, path);
  EXPECT_EQ(loaded.error().text, message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Refusal,
    testing::Values(
        RefusalCase{"missing", "", "", "gone", LoadErrorKind::no_such_theme, "gone: no such theme"},
        RefusalCase{"missing_pywal", "", "", "pywal", LoadErrorKind::no_such_theme, "pywal: no such theme"},
        RefusalCase{"not_utf8", "t.toml", "name = \"\xFF\"", "t", LoadErrorKind::unreadable,
                    "{path}: not UTF-8 text"},
        RefusalCase{"json_list", "t.json", "[1, 2]", "t", LoadErrorKind::not_a_table,
                    "t: a theme is a table of keys"},
        RefusalCase{"inherits_number", "t.toml", "inherits = 5", "t", LoadErrorKind::bad_inherits,
                    "t: inherits names a theme"},
        RefusalCase{"inherits_itself", "t.toml", "inherits = \"t\"", "t", LoadErrorKind::inherits_itself,
                    "t: a theme can't inherit itself"},
        RefusalCase{"parent_missing", "t.toml", "inherits = \"gone\"", "t", LoadErrorKind::no_such_theme,
                    "gone: no such theme"},
        RefusalCase{"base16_no_colon", "t.yaml", "scheme: x\nbase00 \"000000\"\n", "t",
                    LoadErrorKind::unparsable, "{path}: line 2: not a key: value line"},
        RefusalCase{"parent_escapes", "t.toml", "inherits = \"../t\"", "t", LoadErrorKind::not_a_name,
                    "../t: not a theme name"},
        RefusalCase{"dotdot", "", "", "..", LoadErrorKind::not_a_name, "..: not a theme name"},
        RefusalCase{"slash", "", "", "sub/t", LoadErrorKind::not_a_name, "sub/t: not a theme name"},
        RefusalCase{"backslash", "", "", "..\\t", LoadErrorKind::not_a_name, "..\\t: not a theme name"},
        RefusalCase{"empty", "", "", "", LoadErrorKind::not_a_name, ": not a theme name"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Refusal, ParseErrorsCarryTheReadersWords) {
  for (auto [file, text] : {std::pair{"t.toml", "name = "}, std::pair{"t.json", "{\"name\": }"}}) {
    ThemeFolder folder;
    const auto path = folder.write(file, text);
    auto loaded = load_theme(folder.path(), "t", std::nullopt);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind, LoadErrorKind::unparsable);
    EXPECT_TRUE(loaded.error().text.starts_with(path.string() + ": ")) << loaded.error().text;
    EXPECT_GT(loaded.error().text.size(), path.string().size() + 2);
  }
}

// A name that leaves the themes folder is never read, even when the file is there.
TEST(Refusal, IdsNeverLeaveTheThemesFolder) {
  ThemeFolder outer;
  outer.write("secret.toml", "name = \"outside\"");
  outer.write("themes/t.toml", "inherits = \"../secret\"");
  const auto themes = outer.path() / "themes";
  EXPECT_EQ(load_theme(themes, "../secret", std::nullopt).error().kind, LoadErrorKind::not_a_name);
  EXPECT_EQ(load_theme(themes, "t", std::nullopt).error().kind, LoadErrorKind::not_a_name);
  EXPECT_EQ(load_theme(themes, (outer.path() / "secret").string(), std::nullopt).error().kind,
            LoadErrorKind::not_a_name);
}

TEST(Loading, ChainsAndDepth) {
  ThemeFolder folder;
  // t0 inherits t1 ... t8 inherits metro: nine files load.
  for (int i = 0; i < 9; ++i)
    folder.write("t" + std::to_string(i) + ".toml", i < 8 ? "inherits = \"t" + std::to_string(i + 1) + "\""
                                                          : "inherits = \"metro\"\nname = \"Last\"");
  auto nine = load_theme(folder.path(), "t0", std::nullopt);
  ASSERT_TRUE(nine) << nine.error().text;
  EXPECT_EQ(nine->theme.name, "t0"); // a name is never inherited
  EXPECT_EQ(nine->theme.icon_set, "metro");
  // One more file in the chain fails with the depth error naming the tenth.
  folder.write("t8.toml", "inherits = \"t9\"");
  folder.write("t9.toml", "inherits = \"metro\"");
  auto ten = load_theme(folder.path(), "t0", std::nullopt);
  ASSERT_FALSE(ten);
  EXPECT_EQ(ten.error().text, "t9: too many themes inherit one another");
  // A cycle ends the same way, naming the id asked for at depth 9.
  folder.write("a.toml", "inherits = \"b\"");
  folder.write("b.toml", "inherits = \"a\"");
  EXPECT_EQ(load_theme(folder.path(), "a", std::nullopt).error().text,
            "b: too many themes inherit one another");
}

TEST(Loading, BuiltinsWinAndFilesBeatFolders) {
  ThemeFolder folder;
  folder.write("metro.toml", "name = \"Fake\"");
  auto metro = load_theme(folder.path(), "metro", std::nullopt);
  ASSERT_TRUE(metro);
  EXPECT_EQ(metro->theme, *theme::builtin_theme("metro"));
  folder.write("foo/theme.toml", "name = \"Folder\"");
  folder.write("foo.json", R"({"name": "File"})");
  EXPECT_EQ(load_theme(folder.path(), "foo", std::nullopt)->theme.name, "File");
  folder.write("bar/theme.yaml", "base00: 000000");
  EXPECT_EQ(load_theme(folder.path(), "bar", std::nullopt).error().kind, LoadErrorKind::no_such_theme);
  folder.write("baz/theme.json", R"({"name": "Json"})");
  EXPECT_EQ(load_theme(folder.path(), "baz", std::nullopt)->theme.name, "Json");
}

TEST(Loading, WarningsInOrder) {
  ThemeFolder folder;
  folder.write("parent.toml", "bogus = 1");
  folder.write("child.toml", "inherits = \"parent\"\ncolour = \"#000000\"\n[light]\nwindow = \"x\"");
  auto loaded = load_theme(folder.path(), "child", std::nullopt);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->warnings, (Warnings{"bogus: not a theme key", "colour: not a theme key",
                                        R"(light.window: "x" is not a colour (#rrggbb or #rrggbbaa))"}));
  EXPECT_EQ(loaded->theme.light[Role::window], theme::classic_theme().light[Role::window]);
}

TEST(Loading, PywalIsWatchedThroughChildren) {
  ThemeFolder folder;
  const auto pywal =
      folder.write("wal/colors.json", R"({"special": {"background": "#101010", "foreground": "#e0e0e0"},
    "colors": {"color1": "#cc3333", "color2": "#33cc33", "color3": "#cccc33", "color4": "#3366ff"}})");
  folder.write("themes/mine.toml", "inherits = \"pywal\"");
  auto loaded = load_theme(folder.path() / "themes", "mine", pywal);
  ASSERT_TRUE(loaded) << loaded.error().text;
  ASSERT_TRUE(loaded->pywal);
  EXPECT_EQ(loaded->pywal->path, pywal);
  EXPECT_EQ(loaded->pywal->stamp, file_stamp(pywal));
  EXPECT_FALSE(load_theme(folder.path() / "themes", "metro", pywal)->pywal);
}

TEST(ThemeIds, FromFileNamesAndDisplayNames) {
  EXPECT_EQ(theme_file_id("/x/My Theme.v2.TOML"), "My Theme.v2");
  EXPECT_EQ(theme_file_id("a.yml"), "a");
  EXPECT_EQ(theme_file_id("a.txt"), std::nullopt);
  EXPECT_EQ(theme_file_id("toml"), std::nullopt);
  EXPECT_EQ(theme_file_id("\xFF.toml"), std::nullopt);
  EXPECT_EQ(theme_id_from_name("  Solarized — Dark!!  "), "solarized-dark");
  EXPECT_EQ(theme_id_from_name("Ünïcode_Theme 2"), "ünïcode_theme-2");
  EXPECT_EQ(theme_id_from_name("***"), "");
}

TEST(ThemeIds, PywalPath) {
  EXPECT_EQ(pywal_colors_path({"/p", "/x", "/h"}), std::filesystem::path("/p/colors.json"));
  EXPECT_EQ(pywal_colors_path({"", "/x", "/h"}), std::filesystem::path("/x/wal/colors.json"));
  EXPECT_EQ(pywal_colors_path({std::nullopt, std::nullopt, "/h"}),
            std::filesystem::path("/h/.cache/wal/colors.json"));
  EXPECT_EQ(pywal_colors_path({}), std::nullopt);
}

// The ids and the display names of listed themes, in order.
template <class Entries>
std::pair<std::vector<std::string>, std::vector<std::string>> ids_and_names(const Entries& entries) {
  std::pair<std::vector<std::string>, std::vector<std::string>> out;
  for (const auto& e : entries) {
    out.first.push_back(e.id);
    out.second.push_back(e.name);
  }
  return out;
}

TEST(ThemeList, BuiltinsThenPywalThenFilesById) {
  ThemeFolder folder;
  const auto themes = folder.path() / "themes";
  folder.write("themes/zeta.toml", "name = \"Zeta\"");
  folder.write("themes/alpha.json", "{\"name\": 5}");
  folder.write("themes/broken.toml", "name = ");
  folder.write("themes/metro.toml", "name = \"Fake metro\"");
  folder.write("themes/native.toml", "name = \"Fake native\"");
  folder.write("themes/foo/theme.toml", "name = \"Foo folder\"");
  folder.write("themes/foo.json", "{\"name\": \"Foo file\"}");
  folder.write("themes/notes.txt", "x");
  folder.write("themes/a..b.toml", "name = \"Dots\"");
  const auto pywal = folder.write("wal/colors.json", "{}");
  auto list = list_themes(themes, pywal);
  const auto [ids, names] = ids_and_names(list);
  EXPECT_EQ(ids, (std::vector<std::string>{"classic", "high-contrast", "metro", "adwaita", "breeze", "luna",
                                           "aero", "aqua", "kestrun", "oressa", "pywal", "alpha", "broken",
                                           "foo", "zeta"}));
  EXPECT_EQ(names[11], "alpha");
  EXPECT_EQ(names[12], "broken");
  EXPECT_EQ(names[13], "Foo folder"); // the folder's path sorts first
  EXPECT_EQ(names[14], "Zeta");
  EXPECT_EQ(list[2].path, std::nullopt);
  // Without a themes folder or pywal: the built-ins alone.
  EXPECT_EQ(list_themes(folder.path() / "none", folder.path() / "none.json").size(), theme::k_builtin_count);
}

// Each folder entry that offers a theme, parsed for its name; the rest skipped.
TEST(ThemeList, FolderEntriesAreFoldersWithAThemeFileAndThemeFiles) {
  ThemeFolder folder;
  const auto themes = folder.path() / "themes";
  folder.write("themes/json-only/theme.json", "{\"name\": \"From JSON\"}");
  folder.write("themes/both/theme.toml", "name = \"From TOML\"");
  folder.write("themes/both/theme.json", "{\"name\": \"Not read\"}");
  folder.write("themes/yaml-only/theme.yaml", "scheme: x");
  folder.write("themes/Solar Dark.YML", "scheme: \"Solar\"\nbase00: \"000000\"");
  folder.write("themes/broken.json", "{");
  folder.write("themes/readme.md", "x");
  const auto entries = theme_folder_entries(themes);
  const auto [ids, names] = ids_and_names(entries);
  EXPECT_EQ(ids, (std::vector<std::string>{"Solar Dark", "both", "broken", "json-only"}));
  EXPECT_EQ(names[1], "From TOML");
  EXPECT_EQ(names[2], "broken") << "an unreadable document is named by its id";
  EXPECT_EQ(names[3], "From JSON");
  EXPECT_EQ(entries[1].path, themes / "both" / "theme.toml");
  EXPECT_TRUE(theme_folder_entries(folder.path() / "none").empty());
}

// Nesting is bounded before any reader recurses: dotted keys and headers
// count (toml++'s own bound leaves them out), text inside strings and
// comments does not.
TEST(Nesting, DeepTextIsRefusedBeforeItIsParsed) {
  auto dotted = [](std::size_t parts) {
    std::string key = "a";
    for (std::size_t i = 1; i < parts; ++i)
      key += ".a";
    return key;
  };
  auto inline_tables = [](int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i)
      text += "{ a = ";
    text += "1";
    for (int i = 0; i < levels; ++i)
      text += " }";
    return text;
  };
  const struct {
    std::string text;
    bool toml;
    bool within;
  } cases[] = {
      {"[" + dotted(30'000) + "]\nx = 1\n", true, false},
      {dotted(30'000) + " = 1\n", true, false},
      {"[[" + dotted(30'000) + "]]\n", true, false},
      {"x = " + std::string(300, '[') + std::string(300, ']') + "\n", true, false},
      {"x = " + inline_tables(100) + "\n", true, false},
      {"x = " + inline_tables(20) + "\n", true, true},
      // The header's parts and the key below it.
      {"[" + dotted(k_max_depth - 1) + "]\nx = 1\n", true, true},
      {"[" + dotted(k_max_depth) + "]\nx = 1\n", true, false},
      {"name = \"" + dotted(500) + "[[[[{{{{\"\nsize = 1.5\n# " + dotted(500) + "\n", true, true},
      {"s = '''\n" + std::string(500, '[') + "\n'''\n[colors]\nwindow = \"#fff\"\n", true, true},
      {"x = [ [1, 2], { a.b = 3 } ]\n\"q.u.o.t.e.d\" = 2\n", true, true},
      {std::string(100'000, '[') + std::string(100'000, ']'), false, false},
      {"{\"a\": \"" + std::string(500, '[') + "\\\"\", \"b\": [[1]]}", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    EXPECT_EQ(c.toml ? toml_within_depth(c.text) : json_within_depth(c.text), c.within);
    auto parsed = c.toml ? parse_toml(c.text) : parse_json(c.text);
    if (!c.within)
      EXPECT_EQ(parsed.error(), too_deep_text());
    else
      EXPECT_TRUE(parsed) << parsed.error();
  }
}

// A theme file nested past the bound is left out of the list (and refused
// when chosen); the other files are listed and load.
TEST(ThemeList, AFileNestedTooDeepIsLeftOutAndTheRestLoad) {
  ThemeFolder folder;
  const auto themes = folder.path() / "themes";
  std::string header = "[a";
  for (int i = 0; i < 30'000; ++i)
    header += ".a";
  folder.write("themes/deep.toml", header + "]\nx = 1\n");
  folder.write("themes/deep-json.json", std::string(100'000, '[') + std::string(100'000, ']'));
  folder.write("themes/good.toml", "name = \"Good\"");
  const auto [ids, names] = ids_and_names(theme_folder_entries(themes));
  EXPECT_EQ(ids, std::vector<std::string>{"good"});
  auto deep = load_theme(themes, "deep", std::nullopt);
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().kind, LoadErrorKind::unparsable);
  EXPECT_EQ(deep.error().text, (themes / "deep.toml").string() + ": " + too_deep_text());
  EXPECT_TRUE(load_theme(themes, "good", std::nullopt));
}

} // namespace
} // namespace tov::themefile
