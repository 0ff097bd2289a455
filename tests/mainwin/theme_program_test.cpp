// The real `tolvane` on a private X server, its themes changed from outside
// and by the user. Every form of the channel's `show` the program takes
// (the theme forms with an id the program has, a long one and one it does
// not have, and every window, menu and command name) leaves the program
// running and, under AddressSanitizer with stack-use-after-return on, reading
// no freed memory; an id that names no theme changes neither the settings
// nor the look. A theme chosen from View > Theme by real key presses
// changes the main window and an open dialog at once; the pictures before
// and after are kept. "Add a theme file..." opens its picker in pywal's
// folder, and the file picked there becomes the theme in effect.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ipc/client.hpp"
#include "ipc/envelope.hpp"
#include "mainwin/main_window_program.hpp"
#include "mainwin/show_names_program.hpp"
#include "support/latch.hpp"

namespace {

using namespace std::chrono_literals;
using tov::test::Look;

constexpr int k_tolerance = tov::test::k_picture_tolerance;
using tov::test::k_about_title;

// Reads freed stack frames as faults too (off in AddressSanitizer by default).
const std::pair<std::string, std::string> k_strict_asan{"ASAN_OPTIONS",
                                                        "detect_leaks=0:detect_stack_use_after_return=1"};

class ThemeProgram : public tov::test::MainWindowProgram {
protected:
  // The fixture's list in `look`; its first download a finished torrent (for
  // the names that act on a torrent).
  void write_look(const Look& look) const {
    tov::store::ListFile list = fixture_list(look);
    list.items.front().torrent.emplace();
    list.items.front().torrent->hash = std::string(40, 'b');
    write_list(list);
  }
  // The channel's answer to `show`.
  std::string show(const std::string& name) const {
    tov::ipc::Envelope request;
    request.show = name;
    auto answer = tov::ipc::send_request(data() / "ipc.json", request);
    if (!answer)
      return "no answer: " + answer.error().message();
    return *answer;
  }
  // Waits for `line` in the program's log (the program writes it once the
  // step is done).
  bool logged(std::string_view line) const {
    return tov::test::wait_until([&] { return log().find(line) != std::string::npos; }, 20s);
  }
  static bool differ(const tov::text::RgbaImage& a, const tov::text::RgbaImage& b) {
    const auto d = tov::text::max_channel_difference(a, b);
    return !d || *d > k_tolerance;
  }
};

// The theme forms: an id that names no theme, and a long one, change nothing.
TEST_F(ThemeProgram, ThemeIdsThatNameNoThemeChangeNeitherTheSettingsNorTheLook) {
  write_look({"", "oressa", false, false});
  auto program = start({k_strict_asan});
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  focus();
  const tov::text::RgbaImage before = settled(*main);
  keep(before, "theme_unknown_before");

  const std::string long_id(3000, 'q');
  // The ids are exact: the display name "Classic" is none.
  for (const std::string& id : {std::string("no-such-theme"), long_id, std::string("Classic")}) {
    SCOPED_TRACE(id.substr(0, 40));
    EXPECT_EQ(show("theme:" + id), "ok\n");
    ASSERT_TRUE(logged(fmt::format("theme {0}: {0}: no such theme; the theme in effect kept", id)))
        << program.err_so_far() << log();
    EXPECT_FALSE(program.wait_for(0ms)) << "still running" << program.err_so_far();
  }
  const tov::text::RgbaImage after = settled(*main);
  keep(after, "theme_unknown_after");
  EXPECT_FALSE(differ(before, after)) << "the look stays";
  EXPECT_EQ(log().find("no window to open here"), std::string::npos) << log();

  auto saved = close(program, *main);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->settings.theme, "oressa") << "the settings keep the theme in effect";
  EXPECT_EQ(program.err_so_far().find("AddressSanitizer"), std::string::npos) << program.err_so_far();
}

// Every form of `show`: a theme the program has (the look changes at once
// and the settings keep it), then each window, menu and command name with
// the details it takes, bad ones included. The program runs on through all
// of them and ends cleanly.
TEST_F(ThemeProgram, EveryFormOfShowLeavesTheProgramRunning) {
  write_look({"", "oressa", false, false});
  auto program = start({k_strict_asan, {"TOV_SYSTEM_ICONS", "0"}});
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  focus();
  const tov::text::RgbaImage before = settled(*main);

  EXPECT_EQ(show("theme:classic"), "ok\n");
  ASSERT_TRUE(logged("theme classic: in effect in every window")) << program.err_so_far() << log();
  const tov::text::RgbaImage classic = settled(*main);
  keep(classic, "theme_show_classic");
  EXPECT_TRUE(differ(before, classic)) << "the classic look shows at once";

  const std::string ok = "ok\n";
  const std::string unknown = R"({"error":"no window or command has this name","code":"unknown-window"})";
  struct Form {
    std::string show;
    std::string answer; // the answer's start
  };
  std::vector<Form> forms{
      {"tray", ok},
      {"zoom:1.5", ok},
      {"zoom:9", ok}, // out of range: nothing changes
      {"zoom:x", ok},
      {"zoom:1", ok},
      {"menu:torrent", ok},
      {"menu:x", ok},
      {"menu:2:theme", ok},
      {"menu:4:size", ok},
      {"menu:99", ok},
      {"context:all", ok},
      {"options:general", ok},
      {"options:panels", ok},
      {"options:pair", ok},
      {"options:nonsense", ok},
      {"category:VIDEO", ok},
      {"category:no-such-category", ok},
      {"progress:limit", ok},
      {"rss:nonsense", ok},
      {"video-subs:fr", ok},
      {"video-playlist:x", ok},
      {"theme-add:/nonexistent/theme.toml", ok},
      {"theme-add", ok},
      {"crash-test:panic", ok}, // without TOV_CRASH_TEST: nothing at all
      {"crash-test:spin", ok},
      {"crash-test:", ok},
      {"renderer-lost", ok},
      {"drop-target-menu", ok},
      {"theme:", ok}, // the classic look
      {"no-such-window", unknown},
      {"", unknown},
      {":", unknown},
      {std::string(2000, 'w'), unknown},
  };
  // Every name of the windows census ("minimized" last).
  for (const std::string& name : tov::test::census_names())
    forms.push_back({name, ok});
  for (const Form& form : forms) {
    SCOPED_TRACE(form.show.substr(0, 40));
    const std::string answer = show(form.show);
    EXPECT_TRUE(answer.starts_with(form.answer)) << answer;
    ASSERT_FALSE(program.wait_for(0ms)) << "still running" << program.err_so_far();
  }
  // A last request after the rest: answered as ever.
  EXPECT_EQ(show("theme:classic"), "ok\n");
  EXPECT_EQ(log().find("no window to open here"), std::string::npos) << log();

  auto saved = close(program, *main);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->settings.theme, "classic");
  EXPECT_EQ(program.err_so_far().find("AddressSanitizer"), std::string::npos) << program.err_so_far();
}

// View > Theme, chosen with the keyboard as a user does, with About open:
// the main window and the dialog take the new look at once.
TEST_F(ThemeProgram, AThemeChosenFromTheMenuShowsAtOnceInEveryWindow) {
  struct Case {
    std::string_view name;
    std::string_view from;
    std::string_view to;
    int downs; // from the submenu's first entry ("Kestrun Oressa") to `to`
    bool dark;
  } cases[] = {
      {"design_to_classic_light", "oressa", "classic", 2, false},
      {"classic_to_design_dark", "classic", "oressa", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_look({"", c.from, false, c.dark});
    auto program = start();
    auto main = wait_for_main();
    ASSERT_TRUE(main) << program.err_so_far() << log();
    EXPECT_EQ(show("about"), "ok\n");
    auto about = wait_window(k_about_title);
    ASSERT_TRUE(about) << log();
    const tov::text::RgbaImage about_before = settled(*about);
    keep(about_before, fmt::format("theme_menu_{}_about_before", c.name));
    focus();
    const tov::text::RgbaImage main_before = settled(*main);
    keep(main_before, fmt::format("theme_menu_{}_main_before", c.name));

    // View; "&Language..." is its last entry, "Theme" four above it (past
    // "Font", "Draw with" and "Interface size").
    xdotool("key --delay 50 alt+v");
    ASSERT_TRUE(tov::test::wait_until([&] { return viewable(tov::test::k_menu_title); }, 10s)) << log();
    xdotool("key --delay 50 End Up Up Up Up Right");
    ASSERT_TRUE(tov::test::wait_until([&] { return viewable("tolvane menu 1"); }, 10s)) << log();
    for (int i = 0; i < c.downs; ++i)
      xdotool("key --delay 50 Down");
    xdotool("key --delay 50 Return");
    ASSERT_TRUE(logged(fmt::format("theme {}: in effect in every window", c.to))) << log();
    EXPECT_TRUE(tov::test::wait_until([&] { return !viewable(tov::test::k_menu_title); }, 10s));

    const tov::text::RgbaImage main_after = settled(*main);
    keep(main_after, fmt::format("theme_menu_{}_main_after", c.name));
    const tov::text::RgbaImage about_after = settled(*about);
    keep(about_after, fmt::format("theme_menu_{}_about_after", c.name));
    EXPECT_TRUE(differ(main_before, main_after)) << "the main window's look";
    EXPECT_TRUE(differ(about_before, about_after)) << "the open dialog's look";
    EXPECT_EQ(log().find("no window to open here"), std::string::npos) << log();

    auto saved = close(program, *main);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->settings.theme, c.to);
  }
}

// Many theme files at 150 %: View > Theme is taller than the screen. It is
// shown within the screen and scrolls: the keyboard's End brings the last
// entry into view, and a user with only the pointer reaches "Add a theme
// file..." by the wheel and clicks it.
TEST_F(ThemeProgram, AThemeMenuTallerThanTheScreenKeepsEveryEntryWithinReach) {
  namespace fs = std::filesystem;
  fs::create_directories(data() / "themes");
  for (int i = 0; i < 30; ++i)
    std::ofstream(data() / "themes" / fmt::format("t{:02}.toml", i)) << fmt::format(
        "name = \"Theme {:02}\"\n[seeds]\nbackground = \"#2f4f7f\"\naccent = \"#e07020\"\n", i);
  tov::store::ListFile list = fixture_list({"", "classic", false, false});
  list.settings.interface_size = 150;
  write_list(list);
  auto program = start();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  focus();

  const auto geometry = [&](const std::string& id) {
    const std::string info = xvfb_.client_output("xwininfo", "-id " + id);
    const auto field = [&](std::string_view name) {
      const std::size_t at = info.find(name);
      return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + name.size());
    };
    return std::pair{field("Absolute upper-left Y:"), field("Height:")};
  };
  const auto open_theme_menu = [&] {
    xdotool("key --delay 50 alt+v");
    ASSERT_TRUE(tov::test::wait_until([&] { return viewable(tov::test::k_menu_title); }, 10s)) << log();
    xdotool("key --delay 50 End Up Up Up Up Right");
    ASSERT_TRUE(tov::test::wait_until([&] { return viewable("tolvane menu 1"); }, 10s)) << log();
  };
  open_theme_menu();
  auto sub = window_titled("tolvane menu 1");
  ASSERT_TRUE(sub);
  const auto [top, height] = geometry(*sub);
  keep(settled(*sub), "theme_menu_tall_opened");
  EXPECT_GE(top, 0);
  EXPECT_LE(top + height, 800) << "the menu stays on the 800-pixel screen";

  // The keyboard: End highlights "Open themes folder" and shows it.
  const tov::text::RgbaImage opened = settled(*sub);
  xdotool("key --delay 50 End");
  const tov::text::RgbaImage at_end = settled(*sub);
  keep(at_end, "theme_menu_tall_end_key");
  EXPECT_TRUE(differ(opened, at_end)) << "the rows moved to show the last";
  xdotool("key --delay 50 Escape Escape");
  ASSERT_TRUE(tov::test::wait_until([&] { return !viewable(tov::test::k_menu_title); }, 10s)) << log();

  // The pointer alone: over the menu, the wheel down to its end, then a
  // click on the last entry but one.
  open_theme_menu();
  sub = window_titled("tolvane menu 1");
  ASSERT_TRUE(sub);
  const auto [top2, height2] = geometry(*sub);
  xdotool(fmt::format("mousemove --window {} 60 {} sleep 0.2", *sub, std::min(height2, 800 - top2) / 2));
  for (int i = 0; i < 6; ++i)
    xdotool("click --delay 80 --repeat 3 5");
  const tov::text::RgbaImage wheeled = settled(*sub);
  keep(wheeled, "theme_menu_tall_wheeled");
  // At its end the level shows "Open themes folder" last, above the lower
  // strip (16 points), and "Add a theme file..." above it: 22-point rows
  // with 3 points below the last, at 150 %.
  const int visible = std::min(height2, 800 - top2);
  click(*sub, 60, visible - static_cast<int>((16 + 3 + 22 + 11) * 1.5));
  auto picker = wait_window("Add a theme file");
  ASSERT_TRUE(picker) << log();
  keep(settled(*picker), "theme_menu_tall_picker");
  keys(*picker, "Escape");
  EXPECT_TRUE(gone("Add a theme file"));

  auto saved = close(program, *main);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->settings.theme, "classic") << "no theme was chosen on the way";
}

// View > Theme > "Add a theme file...", with pywal's colours left in its
// folder: the picker (the program's own, as no desktop dialog answers here)
// starts in that folder, so the file's bare name picks it; the theme is
// copied into the themes folder, shows at once and is kept.
TEST_F(ThemeProgram, AddingAThemeFileStartsInPywalsFolderAndShowsThePickedTheme) {
  namespace fs = std::filesystem;
  const fs::path wal = dir_.path() / "wal";
  fs::create_directories(wal);
  std::ofstream(wal / "colors.json") << R"({"special":{"background":"#101820","foreground":"#e0e0e0"},)"
                                     << R"("colors":{"color0":"#101820","color1":"#c04040"}})";
  std::ofstream(wal / "mine.toml") << "name = \"Mine\"\n[seeds]\nbackground = \"#2f4f7f\"\n"
                                   << "accent = \"#e07020\"\n";
  write_look({"", "classic", false, false});
  auto program = start({{"PYWAL_CACHE_DIR", wal.string()}});
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  focus();
  const tov::text::RgbaImage before = settled(*main);
  keep(before, "theme_add_main_before");

  // View > Theme; its last entries are "Add a theme file..." and "Open
  // themes folder".
  xdotool("key --delay 50 alt+v");
  ASSERT_TRUE(tov::test::wait_until([&] { return viewable(tov::test::k_menu_title); }, 10s)) << log();
  xdotool("key --delay 50 End Up Up Up Up Right");
  ASSERT_TRUE(tov::test::wait_until([&] { return viewable("tolvane menu 1"); }, 10s)) << log();
  xdotool("key --delay 50 End Up Return");
  auto picker = wait_window("Add a theme file");
  ASSERT_TRUE(picker) << log();
  keep(settled(*picker), "theme_add_picker_in_pywals_folder");

  type(*picker, "mine.toml");
  keys(*picker, "Return");
  ASSERT_TRUE(logged("theme mine: in effect in every window")) << program.err_so_far() << log();
  EXPECT_TRUE(gone("Add a theme file"));
  const tov::text::RgbaImage after = settled(*main);
  keep(after, "theme_add_main_after");
  EXPECT_TRUE(differ(before, after)) << "the added theme shows at once";
  EXPECT_TRUE(fs::exists(data() / "themes" / "mine.toml")) << "copied into the themes folder";
  EXPECT_TRUE(fs::exists(wal / "mine.toml")) << "the picked file stays";

  auto saved = close(program, *main);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->settings.theme, "mine");
}

} // namespace
