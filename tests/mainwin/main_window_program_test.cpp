// The real `tolvane` on a private X server with a list of every status,
// long and right-to-left names and huge sizes: the main window in the
// classic look, the downloads workspace and the design-system shell, light
// and dark, compared with reference pictures (every picture kept as test
// output); the menu bar opened by its access keys, a menu entry carried
// out, a dialog of an off-screen run left without the focus and a taskbar
// button, About drawn in the main window when dialogs are embedded, the zoom
// keys changing the frame, and the list saved when the window closes.
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mainwin/main_window_program.hpp"
#include "support/command_output.hpp"
#include "support/latch.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tov::test::fixture_items;
using tov::test::k_menu_title;
using tov::test::Look;
using tov::test::MainWindowProgram;

constexpr int k_tolerance = tov::test::k_picture_tolerance;

const Look k_main_window_looks[] = {
    {"main_window_classic_light", "classic", false, false},
    {"main_window_classic_dark", "classic", false, true},
    {"main_window_workspace_light", "kestrun", true, false},
    {"main_window_workspace_dark", "kestrun", true, true},
    // The side column's free space is the test runs' fixed reading.
    {"main_window_shell_light", "oressa", true, false},
    {"main_window_shell_dark", "oressa", true, true},
};

// Classic, workspace and shell looks, light and dark: one a case, each on a
// program of its own.
class MainWindowInLook : public MainWindowProgram, public testing::WithParamInterface<Look> {};

TEST_P(MainWindowInLook, ShowsItsPicture) {
  const Look& look = GetParam();
  write_list(look);
  auto program = start();
  auto id = wait_for_main();
  ASSERT_TRUE(id) << program.err_so_far() << log();
  check_settled(*id, std::string(look.name));
  auto saved = close(program, *id);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->items.size(), fixture_items().size()) << "the list is saved whole";
}

INSTANTIATE_TEST_SUITE_P(Looks, MainWindowInLook, testing::ValuesIn(k_main_window_looks),
                         [](const testing::TestParamInfo<Look>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(MainWindowProgram, AccessKeysOpenMenusAndAnEntryRuns) {
  write_list({"", "classic", false, false});
  auto program = start();
  auto id = wait_for_main();
  ASSERT_TRUE(id) << program.err_so_far() << log();
  focus();

  // Alt+D opens "Downloads" as a popup window of its own; Escape closes it.
  ASSERT_TRUE(tov::test::wait_until(
      [&] {
        xdotool("key --delay 50 alt+d");
        return tov::test::wait_until([&] { return viewable(k_menu_title); }, 3s);
      },
      20s))
      << log();
  tov::text::RgbaImage open = settled(*id);
  check(open, "main_window_downloads_menu_open");
  xdotool("key --delay 50 Escape");
  EXPECT_TRUE(tov::test::wait_until([&] { return !viewable(k_menu_title); }, 10s));

  // Alt alone opens the first menu.
  xdotool("key --delay 50 alt");
  EXPECT_TRUE(tov::test::wait_until([&] { return viewable(k_menu_title); }, 10s)) << "Alt alone";
  xdotool("key --delay 50 Escape");
  EXPECT_TRUE(tov::test::wait_until([&] { return !viewable(k_menu_title); }, 10s));

  // Alt+H, then A: the Help menu's "About" entry runs and its window opens.
  xdotool("key --delay 50 alt+h");
  ASSERT_TRUE(tov::test::wait_until([&] { return viewable(k_menu_title); }, 10s));
  xdotool("key --delay 50 a");
  EXPECT_TRUE(tov::test::wait_until([&] { return viewable("About Kestrun Download Manager"); }, 10s))
      << log();
  EXPECT_NE(log().find("command About"), std::string::npos);
  close(program, *id);
}

// The menu bar's access keys match the letter typed with Alt, as the
// keyboard's layout gives it, also one no key of a US keyboard names: the
// German "&Übertragungen" opens with Alt+Ü.
TEST_F(MainWindowProgram, AnAccessKeyIsTheLetterTypedWithAlt) {
  tov::store::ListFile list = fixture_list({"", "classic", false, false});
  list.settings.language = "de";
  write_list(list);
  auto program = start({{"TOV_TEST_CATALOGS", std::string(TOV_TESTS_DIR) + "/mainwin/access_catalogs"}});
  auto id = wait_for_main();
  ASSERT_TRUE(id) << program.err_so_far() << log();
  focus();
  ASSERT_TRUE(tov::test::wait_until(
      [&] {
        xdotool("key --delay 50 alt+Udiaeresis");
        return tov::test::wait_until([&] { return viewable(k_menu_title); }, 3s);
      },
      20s))
      << log();
  keep(settled(*id), "main_window_access_key_typed");
  // The menu that opened is "Downloads" (not the first one, which Alt alone
  // opens): its "&Options" entry runs.
  xdotool("key --delay 50 o");
  EXPECT_TRUE(tov::test::wait_until([&] { return viewable("Kestrun Download Manager Configuration"); }, 10s))
      << log();
  EXPECT_NE(log().find("command Options"), std::string::npos);
  close(program, *id);
}

// In off-screen test runs the main window and a dialog open without taking
// the focus and without a taskbar button; in an ordinary run they take the
// focus and have their buttons.
TEST_F(MainWindowProgram, DialogsOfOffScreenRunsTakeNoFocusAndNoTaskbarButton) {
  write_list({"", "classic", false, false});
  for (const bool offscreen : {true, false}) {
    SCOPED_TRACE(offscreen ? "off-screen" : "ordinary");
    fs::remove(data() / "logs" / "tov.log");
    std::vector<std::pair<std::string, std::string>> env;
    if (offscreen)
      env = {{"TOV_OFFSCREEN", "1"}, {"TOV_OFFSCREEN_AT", "0,0"}};
    auto program = start(env);
    auto id = wait_for_main();
    ASSERT_TRUE(id) << program.err_so_far() << log();
    focus();
    xdotool("key --delay 50 alt+h");
    ASSERT_TRUE(tov::test::wait_until([&] { return viewable(k_menu_title); }, 10s)) << log();
    xdotool("key --delay 50 a");
    ASSERT_TRUE(tov::test::wait_until([&] { return viewable("About Kestrun Download Manager"); }, 10s))
        << log();
    const auto about = window_titled("About Kestrun Download Manager");
    ASSERT_TRUE(about);
    const std::string display = *xvfb_.display();
    const std::string states =
        tov::test::output_of(fmt::format("xprop -display {} -id {} _NET_WM_STATE", display, *about));
    EXPECT_EQ(states.find("_NET_WM_STATE_SKIP_TASKBAR") != std::string::npos, offscreen) << states;
    EXPECT_EQ(states.find("_NET_WM_STATE_SKIP_PAGER") != std::string::npos, offscreen) << states;
    const std::string user_time =
        tov::test::output_of(fmt::format("xprop -display {} -id {} _NET_WM_USER_TIME", display, *about));
    EXPECT_EQ(user_time.find("= 0") != std::string::npos, offscreen) << user_time;
    // The main window itself too.
    const std::string main_states =
        tov::test::output_of(fmt::format("xprop -display {} -id {} _NET_WM_STATE", display, *id));
    EXPECT_EQ(main_states.find("_NET_WM_STATE_SKIP_TASKBAR") != std::string::npos, offscreen) << main_states;
    const std::string main_time =
        tov::test::output_of(fmt::format("xprop -display {} -id {} _NET_WM_USER_TIME", display, *id));
    EXPECT_EQ(main_time.find("= 0") != std::string::npos, offscreen) << main_time;
    const auto focused = [&] {
      const std::string out = tov::test::output_of(fmt::format("DISPLAY={} xdotool getwindowfocus", display));
      return out.empty() ? 0UL : std::stoul(out);
    };
    if (offscreen) {
      // The keys still reach the main window: Alt+H opens its Help menu.
      xdotool("key --delay 50 alt+h");
      EXPECT_TRUE(tov::test::wait_until([&] { return viewable(k_menu_title); }, 10s))
          << "the main window kept the keyboard";
      EXPECT_EQ(focused(), std::stoul(*id, nullptr, 16));
      xdotool("key --delay 50 Escape");
    } else {
      EXPECT_TRUE(tov::test::wait_until([&] { return focused() == std::stoul(*about, nullptr, 16); }, 10s))
          << "the About window has the focus";
    }
    close(program, *id);
  }
}

TEST_F(MainWindowProgram, ZoomKeysChangeTheFrameAndTheSizeIsKept) {
  write_list({"", "classic", false, false});
  auto program = start();
  auto id = wait_for_main();
  ASSERT_TRUE(id) << program.err_so_far() << log();
  focus();
  const tov::text::RgbaImage normal = settled(*id);

  // Ctrl+plus twice (150 %), Ctrl+minus once: 125 %.
  xdotool("key --delay 80 ctrl+equal");
  xdotool("key --delay 80 ctrl+equal");
  xdotool("key --delay 80 ctrl+minus");
  // A loaded machine may take a while to draw the new size.
  tov::text::RgbaImage zoomed;
  EXPECT_TRUE(tov::test::wait_until(
      [&] {
        zoomed = settled(*id);
        auto differs = tov::text::max_channel_difference(zoomed, normal);
        return differs && *differs > k_tolerance;
      },
      20s));
  check(zoomed, "main_window_classic_zoom_125");
  auto d = tov::text::max_channel_difference(zoomed, normal);
  ASSERT_TRUE(d);
  EXPECT_GT(*d, 0) << "the frame is drawn larger";

  auto saved = close(program, *id);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->settings.interface_size, 125);

  // The next start draws at the kept size; Ctrl+0 goes back to 100 %.
  fs::remove(data() / "logs" / "tov.log");
  auto again = start();
  id = wait_for_main();
  ASSERT_TRUE(id) << again.err_so_far();
  focus();
  check_settled(*id, "main_window_classic_zoom_125");
  xdotool("key --delay 80 ctrl+0");
  std::optional<int> back;
  EXPECT_TRUE(tov::test::wait_until(
      [&] {
        back = tov::text::max_channel_difference(settled(*id), normal);
        return back && *back <= k_tolerance;
      },
      20s))
      << "back at 100 %: " << back.value_or(-1);
  saved = close(again, *id);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->settings.interface_size, 100);
}

// What xwininfo says of window `id`: its width and height.
std::pair<int, int> window_size(const std::string& display, const std::string& id) {
  const std::string info = tov::test::output_of(fmt::format("xwininfo -display {} -id {}", display, id));
  auto number = [&](std::string_view key) {
    const auto where = info.find(key);
    return where == std::string::npos ? -1 : std::atoi(info.c_str() + where + key.size());
  };
  return {number("Width:"), number("Height:")};
}

// A zoom step keeps every size in points: the main window's smallest size
// (600 x 300 points) and the drop target's square (56 x 56 points) follow it.
TEST_F(MainWindowProgram, AZoomStepKeepsTheSmallestSizeAndTheDropTargetInPoints) {
  tov::store::ListFile list = fixture_list({"", "classic", false, false});
  list.settings.drop_target = true;
  write_list(list);
  auto program = start();
  auto id = wait_for_main();
  ASSERT_TRUE(id) << program.err_so_far() << log();
  auto target = wait_window("Tolvane drop target");
  ASSERT_TRUE(target) << log();
  const std::string display = *xvfb_.display();
  EXPECT_EQ(window_size(display, *target), std::pair(56, 56));
  const auto hints = [&] {
    return tov::test::output_of(fmt::format("xprop -display {} -id {} WM_NORMAL_HINTS", display, *id));
  };
  EXPECT_NE(hints().find("minimum size: 600 by 300"), std::string::npos) << hints();

  focus();
  xdotool("key --delay 80 ctrl+equal");
  EXPECT_TRUE(tov::test::wait_until([&] { return window_size(display, *target) == std::pair(70, 70); }, 20s))
      << window_size(display, *target).first << " wide" << log();
  EXPECT_TRUE(tov::test::wait_until(
      [&] { return hints().find("minimum size: 750 by 375") != std::string::npos; }, 20s))
      << hints();
  keep(settled(*target), "drop_target_zoom_125");
  auto saved = close(program, *id);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->settings.interface_size, 125);
}

// TOV_ZOOM fixes the run's scale: the zoom keys still change what is drawn,
// but neither the size nor the window's place reaches the settings.
TEST_F(MainWindowProgram, AScaleFixedByTheEnvironmentIsNeverSaved) {
  tov::store::ListFile list = fixture_list({"", "classic", false, false});
  list.settings.interface_size = 100;
  list.settings.window = tov::settings::WindowPlacement{40, 30, 900, 500};
  write_list(list);
  auto program = start({{"TOV_ZOOM", "1.5"}});
  auto id = wait_for_main();
  ASSERT_TRUE(id) << program.err_so_far() << log();
  focus();
  xdotool("key --delay 80 ctrl+equal");
  EXPECT_TRUE(
      tov::test::wait_until([&] { return log().find("interface size 175%") != std::string::npos; }, 20s))
      << log();
  keep(settled(*id), "main_window_fixed_zoom_175");
  auto saved = close(program, *id);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->settings.interface_size, 100);
  EXPECT_EQ(saved->settings.window, (tov::settings::WindowPlacement{40, 30, 900, 500}));
}

} // namespace

namespace {

// The menu titles by pointer: a click opens a menu, a click on its title
// closes it, and a click on the strip right of the last title closes it
// too (that strip is no title: the menu came back at once).
TEST_F(MainWindowProgram, ClicksOnTheMenuStripOpenAndCloseMenus) {
  write_list({"", "classic", false, false});
  auto program = start();
  auto id = wait_for_main();
  ASSERT_TRUE(id) << program.err_so_far() << log();
  focus();
  constexpr int k_tasks_x = 20, k_strip_y = 10, k_empty_strip_x = 600;
  click(*id, k_tasks_x, k_strip_y);
  ASSERT_TRUE(tov::test::wait_until([&] { return viewable(k_menu_title); }, 10s)) << log();
  keep(settled(*id), "main_window_tasks_menu_by_pointer");
  click(*id, k_tasks_x, k_strip_y);
  EXPECT_TRUE(tov::test::wait_until([&] { return !viewable(k_menu_title); }, 10s)) << "its own title";
  click(*id, k_tasks_x, k_strip_y);
  ASSERT_TRUE(tov::test::wait_until([&] { return viewable(k_menu_title); }, 10s)) << log();
  click(*id, k_empty_strip_x, k_strip_y);
  EXPECT_TRUE(tov::test::wait_until([&] { return !viewable(k_menu_title); }, 10s)) << "the empty strip";
  // Closed for good: a few frames later it is still closed.
  (void)settled(*id);
  EXPECT_FALSE(viewable(k_menu_title));
  close(program, *id);
}

// The whole name of a cut list cell shows under the pointer; while a menu
// of the window is open the hover text stays back, so that none lies beside
// or over the menu. Judged in the strip below the pointer's row, where the
// hover text opens.
TEST_F(MainWindowProgram, ACutCellsHoverTextStaysBackWhileAMenuIsOpen) {
  write_list({"", "classic", false, false});
  auto program = start();
  auto id = wait_for_main();
  ASSERT_TRUE(id) << program.err_so_far() << log();
  focus();
  // The long name's row (the sixth) and a place in the list below the rows.
  constexpr int k_cell_x = 360, k_cell_y = 125 + 5 * 17, k_away_x = 360, k_away_y = 560;
  const auto point = [&](int x, int y) {
    xdotool(fmt::format("mousemove --window {} {} {} sleep 0.6", *id, x, y));
    return settled(*id);
  };
  // Below the row, right of the pointer.
  const auto strip_differs = [&](const tov::text::RgbaImage& a, const tov::text::RgbaImage& b) {
    for (int y = k_cell_y + 12; y < k_cell_y + 60 && y < a.height; ++y)
      for (int x = k_cell_x; x < k_cell_x + 320 && x < a.width; ++x) {
        const auto p = a.at(x, y), q = b.at(x, y);
        if (std::abs(p.r - q.r) > k_tolerance || std::abs(p.g - q.g) > k_tolerance ||
            std::abs(p.b - q.b) > k_tolerance)
          return true;
      }
    return false;
  };
  const tov::text::RgbaImage rest = point(k_away_x, k_away_y);
  const tov::text::RgbaImage tip = point(k_cell_x, k_cell_y);
  keep(tip, "cell_tip_without_menu");
  ASSERT_TRUE(strip_differs(rest, tip)) << "the cut name shows whole under the pointer";

  (void)point(k_away_x, k_away_y);
  xdotool("key --delay 50 alt+t");
  ASSERT_TRUE(tov::test::wait_until([&] { return viewable(k_menu_title); }, 10s)) << log();
  const tov::text::RgbaImage menu_rest = point(k_away_x, k_away_y);
  const tov::text::RgbaImage menu_tip = point(k_cell_x, k_cell_y);
  keep(menu_tip, "cell_tip_with_menu_open");
  EXPECT_TRUE(viewable(k_menu_title));
  EXPECT_FALSE(strip_differs(menu_rest, menu_tip)) << "no hover text while the menu is open";

  xdotool("key --delay 50 Escape");
  ASSERT_TRUE(tov::test::wait_until([&] { return !viewable(k_menu_title); }, 10s)) << log();
  const tov::text::RgbaImage after = point(k_cell_x + 4, k_cell_y);
  keep(after, "cell_tip_after_menu");
  EXPECT_TRUE(strip_differs(menu_rest, after)) << "the hover text is back once the menu closed";
  close(program, *id);
}

TEST_F(MainWindowProgram, HidingTheCategoriesPanelFromTheViewMenuIsKept) {
  write_list({"", "classic", false, false});
  auto program = start();
  auto id = wait_for_main();
  ASSERT_TRUE(id) << program.err_so_far() << log();
  focus();
  const tov::text::RgbaImage with_panel = settled(*id);
  // View, then "Hide &categories".
  xdotool("key --delay 50 alt+v");
  ASSERT_TRUE(tov::test::wait_until([&] { return viewable(k_menu_title); }, 10s)) << log();
  xdotool("key --delay 50 c");
  ASSERT_TRUE(
      tov::test::wait_until([&] { return log().find("command ToggleCategories") != std::string::npos; }, 10s))
      << log();
  EXPECT_TRUE(tov::test::wait_until([&] { return !viewable(k_menu_title); }, 10s));
  auto d = tov::text::max_channel_difference(settled(*id), with_panel);
  ASSERT_TRUE(d);
  EXPECT_GT(*d, k_tolerance) << "the panel is gone and the list takes its room";
  auto saved = close(program, *id);
  ASSERT_TRUE(saved);
  EXPECT_FALSE(saved->settings.show_categories);
}

// The list shown is a setting like the panel's: a view chosen from the View
// menu reaches the list file while the program runs, not only at its end (a
// run that ends without its last save would lose it).
// The workspace look with no downloads and no update check: nothing else of
// a run changes its list.
class QuietMainWindow : public MainWindowProgram {
protected:
  static tov::store::ListFile quiet_list() {
    tov::store::ListFile list = fixture_list({"", "kestrun", true, false});
    list.settings.update_check = false;
    list.items.clear();
    for (auto& queue : list.queues)
      queue.items.clear();
    return list;
  }
};

TEST_F(QuietMainWindow, AViewChosenFromTheViewMenuIsSavedWhileTheProgramRuns) {
  write_list(quiet_list());
  auto program = start();
  auto id = wait_for_main();
  ASSERT_TRUE(id) << program.err_so_far() << log();
  focus();
  // Whatever the start writes is on disk first.
  const fs::path file = data() / "downloads.json";
  std::string before = tov::test::read_file(file);
  for (int quiet = 0; quiet < 6;) {
    std::this_thread::sleep_for(250ms);
    std::string now = tov::test::read_file(file);
    quiet = now == before ? quiet + 1 : 0;
    before = std::move(now);
  }
  // View, "Categories and queues" (opened by the keyboard), and a click on
  // its third entry, "Finished" (rows of 22 points from the top).
  xdotool("key --delay 50 alt+v");
  ASSERT_TRUE(tov::test::wait_until([&] { return viewable(k_menu_title); }, 10s)) << log();
  xdotool("key --delay 100 Right");
  auto views = wait_window("tolvane menu 1");
  ASSERT_TRUE(views) << log();
  keep(settled(*id), "view_menu_views_open");
  click(*views, 60, 56);
  ASSERT_TRUE(tov::test::wait_until(
      [&] { return log().find("command ShowView(Finished(None))") != std::string::npos; }, 10s))
      << log();
  const auto finished = tov::settings::DownloadsView::finished();
  auto saved_view = [&]() -> std::optional<tov::settings::DownloadsView> {
    auto list = tov::store::parse_list_file(tov::test::read_file(file));
    return list ? list->settings.view : std::nullopt;
  };
  // The saver writes a changed list within about a second.
  EXPECT_TRUE(tov::test::wait_until([&] { return saved_view() == finished; }, 10s))
      << "the view chosen is not in the list file while the program runs";
  keep(settled(*id), "view_menu_finished_shown");
  auto saved = close(program, *id);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->settings.view, finished);
}

// A menu opened and walked by the keyboard takes its Enter: the control that
// holds the window's focus (here the caption's close button, as a window
// starts) is not pressed by it too.
TEST_F(QuietMainWindow, EnterInAMenuRunsTheEntryNotTheFocusedControl) {
  write_list(quiet_list());
  auto program = start();
  auto id = wait_for_main();
  ASSERT_TRUE(id) << program.err_so_far() << log();
  focus();
  xdotool("key --delay 50 alt+v");
  ASSERT_TRUE(tov::test::wait_until([&] { return viewable(k_menu_title); }, 10s)) << log();
  // "Categories and queues", then its third entry, "Finished".
  xdotool("key --delay 100 Right Down Down");
  ASSERT_TRUE(wait_window("tolvane menu 1")) << log();
  keep(settled(*id), "menu_enter_finished_highlighted");
  xdotool("key --delay 50 Return");
  EXPECT_TRUE(tov::test::wait_until(
      [&] { return log().find("command ShowView(Finished(None))") != std::string::npos; }, 10s))
      << log();
  EXPECT_TRUE(tov::test::wait_until([&] { return !viewable(k_menu_title); }, 10s));
  keep(settled(*id), "menu_enter_finished_shown");
  EXPECT_EQ(log().find("close: quitting"), std::string::npos) << "Enter pressed the close button";
  EXPECT_TRUE(viewable(tov::test::k_main_title)) << log();
  auto saved = close(program, *id);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->settings.view, tov::settings::DownloadsView::finished());
}

} // namespace

namespace {

// With dialogs drawn in the main window (TOV_EMBED_DIALOGS=1), About opens
// as a panel of the main window, no window of its own, and Escape ends it
// (the pictures are kept as test output).
TEST_F(MainWindowProgram, EmbeddedAboutIsAPanelOfTheMainWindow) {
  write_list({"", "classic", false, false});
  auto program = start({{"TOV_EMBED_DIALOGS", "1"}});
  auto id = wait_for_main();
  ASSERT_TRUE(id) << program.err_so_far() << log();
  focus();
  const tov::text::RgbaImage before = settled(*id);
  keep(before, "embedded_about_before");
  xdotool("key --delay 50 alt+h");
  ASSERT_TRUE(tov::test::wait_until([&] { return viewable(k_menu_title); }, 10s)) << log();
  xdotool("key --delay 50 a");
  ASSERT_TRUE(
      tov::test::wait_until([&] { return log().find("window opened: about") != std::string::npos; }, 10s))
      << log();
  const tov::text::RgbaImage open = settled(*id);
  keep(open, "embedded_about_open");
  EXPECT_FALSE(window_titled("About Kestrun Download Manager")) << "no window of its own";
  // A point of the panel over the list's empty rows.
  const auto same_at = [](const tov::text::RgbaImage& a, const tov::text::RgbaImage& b, int x, int y) {
    return a.at(x, y).r == b.at(x, y).r && a.at(x, y).g == b.at(x, y).g && a.at(x, y).b == b.at(x, y).b;
  };
  EXPECT_FALSE(same_at(open, before, 450, 280)) << "drawn in the main window";
  xdotool("key --delay 50 Escape");
  EXPECT_TRUE(tov::test::wait_until([&] { return same_at(grab(*id), before, 450, 280); }, 10s))
      << "Escape ends it";
  keep(settled(*id), "embedded_about_closed");
  close(program, *id);
}

} // namespace
