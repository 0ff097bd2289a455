// The real `tolvane` driven as a user drives it, with xdotool on a private
// X server: rows selected by click, Shift+click and Ctrl+click; the list
// sorted by clicks on a column header, the sort kept in the saved list; a
// download from a local nginx started and stopped from its context menu, as
// the console's `status` then reports; and an add handed over from a command
// line showing in the open window without any input. What the window selected
// is read from its debug log (the selection as it changes, in the order of
// the rows shown); a picture of each state is kept as test output.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mainwin/main_window_program.hpp"
#include "support/latch.hpp"
#include "support/nginx.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tov::test::k_main_program;
using tov::test::k_menu_title;

const fs::path k_cli = fs::path(TOV_BIN_DIR) / "tolvane-cli";

// Where the classic look at 100 % puts things, in window points (the
// reference pictures of the main window pin this layout).
constexpr int k_row_x = 360;       // inside the File Name column
constexpr int k_first_row_y = 125; // the middle of the first row
constexpr int k_row_height = 17;
constexpr int k_file_name_title_x = 320;
constexpr int k_header_y = 103;

// The download context menu's rows, in its window's points: under 3 points
// of frame, rows of 22 and separators of 9. "Resume Download" has five rows
// and three separators above it, "Stop Download" one row more.
constexpr int k_menu_entry_x = 60;
constexpr int k_resume_entry_y = 3 + 5 * 22 + 3 * 9 + 11;
constexpr int k_stop_entry_y = k_resume_entry_y + 22;

const tov::test::Look k_classic{"", "classic", false, false};

class MainWindowDrive : public tov::test::MainWindowProgram {
protected:
  static int row_y(int row) { return k_first_row_y + row * k_row_height; }

  // A click at (x, y) of the window `id`, with the modifiers held round it.
  void click(const std::string& id, int x, int y, std::string_view modifier = "", int button = 1) const {
    const std::string down = modifier.empty() ? "" : fmt::format("keydown {} ", modifier);
    const std::string up = modifier.empty() ? "" : fmt::format(" keyup {}", modifier);
    xdotool(fmt::format("mousemove --window {} {} {} {}click {}{}", id, x, y, down, button, up));
  }

  // The selection the window last logged, as its ids joined by commas; none
  // before the first.
  std::optional<std::string> last_selection() const {
    static const std::regex line(R"(selection \[([0-9,]*)\])");
    const std::string text = log();
    std::optional<std::string> last;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
      last = (*it)[1].str();
    return last;
  }
  bool selection_becomes(std::string_view ids) const {
    return tov::test::wait_until([&] { return last_selection() == ids; }, 20s);
  }

  // Selects every row, the first clicked and the last Shift-clicked: the
  // selection then tells the order shown.
  bool rows_read(const std::string& id, std::string_view order) const {
    click(id, k_row_x, row_y(0));
    // Seen before the next click, or the two would be one press to the window.
    if (!selection_becomes(order.substr(0, order.find(','))))
      return false;
    click(id, k_row_x, row_y(7), "shift");
    return selection_becomes(order);
  }

  tov::test::ProgramRun cli(std::vector<std::string> args) const {
    args.insert(args.begin(), k_cli.string());
    return tov::test::run_program(args, tov::test::with_env({{"TOV_DATA_DIR", data().string()}}));
  }
  // The status `tolvane-cli status` gives download `id`.
  std::string status_of(std::uint64_t id) const {
    auto run = cli({"status"});
    std::smatch found;
    const std::regex pattern(fmt::format(R"rx(\{{"id":{},[^}}]*"status":"(\w+)")rx", id));
    return std::regex_search(run.out, found, pattern) ? found[1].str() : run.out + run.err;
  }
  bool reaches(std::uint64_t id, std::string_view wanted) const {
    return tov::test::wait_until([&] { return status_of(id) == wanted; }, 30s);
  }

  // An address handed to the running window as a second start from a
  // command line does.
  void hand_over(const std::string& address) const {
    // Silent (/n): with the window, an address the user is to see first
    // would open the new-download window instead.
    auto run = tov::test::run_program({k_main_program.string(), "/d", address, "/n"},
                                      tov::test::with_env({{"DISPLAY", *xvfb_.display()},
                                                           {"TOV_DATA_DIR", data().string()},
                                                           {"ASAN_OPTIONS", "detect_leaks=0"}}));
    EXPECT_EQ(run.code, 0) << run.out << run.err;
  }

  tov::test::RunningProgram start_with_downloads() const {
    fs::create_directories(downloads());
    return start({{"XDG_DOWNLOAD_DIR", downloads().string()}});
  }
  fs::path downloads() const { return dir_.path() / "downloads"; }

  // Serves a file far larger than a test lasts at the rate it is sent:
  // whatever connections the download opens, it is still running when the
  // test stops it.
  std::string slow_address() {
    std::error_code ec;
    fs::create_directories(nginx_.root(), ec);
    { std::ofstream(nginx_.root() / "large.bin"); }
    fs::resize_file(nginx_.root() / "large.bin", 256ULL * 1024 * 1024, ec);
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_TRUE(nginx_.start()) << nginx_.error_log();
    return fmt::format("http://127.0.0.1:{}/slow/large.bin", nginx_.port());
  }

  tov::test::Nginx nginx_{dir_.path() / "nginx", R"(
    server {
      listen 127.0.0.1:{port};
      root {root};
      location /slow/ { alias {root}/; limit_rate 16k; }
    })"};
};

TEST_F(MainWindowDrive, ClickShiftClickAndCtrlClickSelectRows) {
  write_list(k_classic);
  auto program = start();
  auto id = wait_for_main();
  ASSERT_TRUE(id) << program.err_so_far() << log();
  focus();

  // One row, then the range from it to the fifth, then the eighth added,
  // then the third taken out again.
  struct Step {
    int row;
    std::string_view modifier;
    std::string_view selection;
    std::string_view picture;
  };
  const Step steps[] = {
      {1, "", "2", "main_window_drive_select_one"},
      {4, "shift", "2,3,4,5", "main_window_drive_select_range"},
      {7, "ctrl", "2,3,4,5,8", "main_window_drive_select_toggle_on"},
      {2, "ctrl", "2,4,5,8", "main_window_drive_select_toggle_off"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.picture);
    click(*id, k_row_x, row_y(step.row), step.modifier);
    ASSERT_TRUE(selection_becomes(step.selection)) << "selected: " << last_selection().value_or("nothing");
    keep(settled(*id), std::string(step.picture));
  }

  // A plain click selects that row alone again; a click below the last row
  // clears the selection.
  click(*id, k_row_x, row_y(5));
  EXPECT_TRUE(selection_becomes("6")) << last_selection().value_or("nothing");
  click(*id, k_row_x, row_y(11));
  EXPECT_TRUE(selection_becomes("")) << last_selection().value_or("nothing");

  auto saved = close(program, *id);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->items.size(), tov::test::fixture_items().size());
}

TEST_F(MainWindowDrive, HeaderClicksSortTheListAndTheSortIsKept) {
  write_list(k_classic);
  auto program = start();
  auto id = wait_for_main();
  ASSERT_TRUE(id) << program.err_so_far() << log();
  focus();

  // In the order they were added; by file name; by file name backwards.
  constexpr std::string_view added = "1,2,3,4,5,6,7,8";
  constexpr std::string_view by_name = "6,5,2,4,1,3,7,8";
  constexpr std::string_view backwards = "8,7,3,1,4,2,5,6";
  ASSERT_TRUE(rows_read(*id, added)) << last_selection().value_or("nothing");
  // With every row selected, the selection follows the order shown.
  click(*id, k_file_name_title_x, k_header_y);
  EXPECT_TRUE(selection_becomes(by_name)) << last_selection().value_or("nothing");
  keep(settled(*id), "main_window_drive_sorted_by_name");
  click(*id, k_file_name_title_x, k_header_y);
  EXPECT_TRUE(selection_becomes(backwards)) << last_selection().value_or("nothing");
  keep(settled(*id), "main_window_drive_sorted_backwards");

  auto saved = close(program, *id);
  ASSERT_TRUE(saved);
  ASSERT_TRUE(saved->columns);
  EXPECT_EQ(saved->columns->sort, (tov::model::ListSort{0, false})) << "File Name, descending";

  // The next start shows the kept order; a third click leaves the rows in
  // the order they were added, and that is kept too.
  fs::remove(data() / "logs" / "tov.log");
  auto again = start();
  id = wait_for_main();
  ASSERT_TRUE(id) << again.err_so_far() << log();
  focus();
  ASSERT_TRUE(rows_read(*id, backwards)) << last_selection().value_or("nothing");
  click(*id, k_file_name_title_x, k_header_y);
  EXPECT_TRUE(selection_becomes(added)) << last_selection().value_or("nothing");
  saved = close(again, *id);
  ASSERT_TRUE(saved);
  ASSERT_TRUE(saved->columns);
  EXPECT_EQ(saved->columns->sort, std::nullopt) << "unsorted";
}

// The categories panel's "All Downloads" row, in window points: the panel's
// caption is 18 points under the toolbar, its rows 16 high.
constexpr int k_tree_label_x = 80;
constexpr int k_tree_first_row_y = 90 + 18 + 8;

// Arrow keys go to what was clicked last: after a click in the list, the
// categories panel clicked before it no longer moves with them (it changed
// the view on the same key, and the list emptied).
TEST_F(MainWindowDrive, AClickInTheListTakesTheArrowKeysFromTheCategoriesPanel) {
  write_list(k_classic);
  auto program = start();
  auto id = wait_for_main();
  ASSERT_TRUE(id) << program.err_so_far() << log();
  focus();
  click(*id, k_tree_label_x, k_tree_first_row_y);
  click(*id, k_row_x, row_y(0));
  ASSERT_TRUE(selection_becomes("1")) << last_selection().value_or("nothing");
  keys(*id, "Down");
  ASSERT_TRUE(selection_becomes("2")) << last_selection().value_or("nothing");
  keys(*id, "Down");
  EXPECT_TRUE(selection_becomes("3")) << last_selection().value_or("nothing");
  keep(settled(*id), "main_window_drive_keys_after_panel");
  auto saved = close(program, *id);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->settings.view.value_or(tov::settings::DownloadsView::all()),
            tov::settings::DownloadsView::all())
      << "the panel kept its view";
}

// Enter opens the download the keyboard is on, also while several are
// selected: its status window shows.
TEST_F(MainWindowDrive, EnterOpensTheFocusedDownloadOfASelectionOfSeveral) {
  write_list(k_classic);
  auto program = start();
  auto id = wait_for_main();
  ASSERT_TRUE(id) << program.err_so_far() << log();
  focus();
  click(*id, k_row_x, row_y(1));
  ASSERT_TRUE(selection_becomes("2")) << last_selection().value_or("nothing");
  click(*id, k_row_x, row_y(2), "shift");
  ASSERT_TRUE(selection_becomes("2,3")) << last_selection().value_or("nothing");
  keys(*id, "Return");
  const auto status = wait_window(".*waiting\\.zip.*");
  ASSERT_TRUE(status) << "no status window for waiting.zip\n" << log();
  keep(settled(*status), "main_window_drive_enter_status_window");
  EXPECT_FALSE(window_titled(".*half-way\\.tar\\.xz.*")) << "only the focused download opens";
  auto saved = close(program, *id);
  ASSERT_TRUE(saved);
}

TEST_F(MainWindowDrive, TheContextMenuStartsAndStopsADownload) {
  const std::string address = slow_address();
  tov::store::ListFile list = fixture_list(k_classic);
  list.items = {
      tov::test::fixture_item(1, "large.bin", tov::model::DownloadStatus::stopped, std::nullopt, 0)};
  list.items[0].url = address;
  list.items[0].dest = downloads() / "large.bin";
  list.next_id = 2;
  list.settings.automation_api = true;
  write_list(list);
  auto program = start_with_downloads();
  auto id = wait_for_main();
  ASSERT_TRUE(id) << program.err_so_far() << log();
  focus();

  // A right click on its row opens the download menu in a window of its
  // own; the entry at `y` is clicked there and the menu goes.
  const auto choose = [&](int y, std::string_view command, std::string_view picture) {
    const std::size_t seen = log().size();
    click(*id, k_row_x, row_y(0), "", 3);
    ASSERT_TRUE(tov::test::wait_until([&] { return viewable(k_menu_title); }, 20s)) << log();
    EXPECT_TRUE(selection_becomes("1"));
    keep(settled(*id), std::string(picture));
    auto menu = window_titled(k_menu_title);
    ASSERT_TRUE(menu);
    click(*menu, k_menu_entry_x, y);
    EXPECT_TRUE(tov::test::wait_until(
        [&] { return log().find(fmt::format("command {}", command), seen) != std::string::npos; }, 20s))
        << log();
    EXPECT_TRUE(tov::test::wait_until([&] { return !viewable(k_menu_title); }, 20s));
  };
  choose(k_resume_entry_y, "Resume", "main_window_drive_context_menu_stopped");
  // Resume opens the download's progress window ("12% large.bin"); Escape
  // closes it again.
  const std::string progress = R"([0-9]+% [^"]*large\.bin[^"]*)";
  ASSERT_TRUE(tov::test::wait_until([&] { return viewable(progress); }, 20s)) << log();
  if (auto shown = window_titled(progress)) {
    keep(settled(*shown), "main_window_drive_progress");
    xdotool(fmt::format("windowfocus --sync {} key Escape", *shown));
  }
  EXPECT_TRUE(tov::test::wait_until([&] { return !viewable(progress); }, 20s));
  focus();
  // The console asks the running program and agrees.
  ASSERT_TRUE(reaches(1, "Downloading")) << status_of(1) << log();
  choose(k_stop_entry_y, "Stop", "main_window_drive_context_menu_running");
  EXPECT_TRUE(reaches(1, "Stopped")) << status_of(1);
  keep(settled(*id), "main_window_drive_stopped");

  auto saved = close(program, *id);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->items.size(), 1u);
  EXPECT_EQ(saved->items[0].url, address);
  EXPECT_EQ(saved->items[0].status, tov::model::DownloadStatus::stopped);
  EXPECT_GT(saved->items[0].downloaded, 0u) << "it ran between the two";
}

TEST_F(MainWindowDrive, AnAddFromTheCommandLineShowsInTheOpenWindow) {
  write_list(k_classic);
  const std::string address = slow_address();
  auto program = start_with_downloads();
  auto id = wait_for_main();
  ASSERT_TRUE(id) << program.err_so_far() << log();
  const tov::text::RgbaImage before = settled(*id);

  // The ninth row's band: empty before the add.
  const int top = row_y(8) - k_row_height / 2, bottom = top + k_row_height;
  const auto row_drawn = [&](const tov::text::RgbaImage& now) {
    for (int y = top; y < bottom; ++y)
      for (int x = 160; x < before.width - 20; ++x) {
        const auto a = now.at(x, y), b = before.at(x, y);
        if (std::abs(int(a.r) - int(b.r)) + std::abs(int(a.g) - int(b.g)) + std::abs(int(a.b) - int(b.b)) >
            3 * tov::test::k_picture_tolerance)
          return true;
      }
    return false;
  };
  hand_over(address);
  // Nothing is sent to the window meanwhile: the add alone must bring the
  // row to the screen.
  tov::text::RgbaImage shown = before;
  EXPECT_TRUE(tov::test::wait_until(
      [&] {
        shown = grab(*id);
        return row_drawn(shown);
      },
      20s))
      << log();
  keep(shown, "main_window_drive_added_row");

  // The row is the new download's.
  focus();
  click(*id, k_row_x, row_y(8));
  EXPECT_TRUE(selection_becomes("9")) << last_selection().value_or("nothing");

  auto saved = close(program, *id);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->items.size(), tov::test::fixture_items().size() + 1);
  EXPECT_EQ(saved->items.back().url, address);
  EXPECT_EQ(saved->items.back().id, 9u);
}

} // namespace
