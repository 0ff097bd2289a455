// The real program's downloads list as a screen reader reads it: `tolvane`
// on a private X server and a private session bus whose accessibility bus
// (a stand-in for the desktop's launcher) is that bus itself. With a
// thousand downloads the list shows a screen reader 300 consecutive rows
// around the rows on screen, not only the drawn ones, and the window
// follows the page when the keyboard takes the list to its end. A value a
// screen reader sets in a text box is the box's text, and the download
// status window takes a speed limit set so as if Enter confirmed it. The
// rows of a list of videos tell whether each video is chosen, and a click of
// either button on a row takes the list's cursor there.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <regex>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "mainwin/main_window_program.hpp"
#include "support/command_output.hpp"
#include "support/private_bus.hpp"
#include "support/stand_in_a11y_bus.hpp"

namespace {

using namespace std::chrono_literals;

std::vector<std::string> paths_in(const std::string& reply) {
  std::vector<std::string> out;
  const std::regex path(R"('(/org/a11y/atspi/accessible/[^']+)')");
  for (auto it = std::sregex_iterator(reply.begin(), reply.end(), path); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1].str());
  return out;
}

class ScreenReaderProgram : public tov::test::MainWindowProgram {
protected:
  void SetUp() override {
    MainWindowProgram::SetUp();
    if (IsSkipped())
      return;
    ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon did not start (scripts/setup installs dbus)";
    a11y_.emplace(bus_.address());
    ASSERT_TRUE(a11y_->owned());
  }

  // What the program answers on the bus, as gdbus prints it.
  std::string call(const std::string& path, const std::string& method, const std::string& args = "") const {
    return tov::test::output_of(
        fmt::format("gdbus call --address '{}' --dest {} --object-path {} --method {} {} 2>&1",
                    bus_.address(), name_, path, method, args));
  }
  std::string property(const std::string& path, const std::string& name) const {
    return call(path, "org.freedesktop.DBus.Properties.Get", "org.a11y.atspi.Accessible " + name);
  }
  // The main window's node named "Downloads" (the list), or empty.
  std::string downloads_list() const {
    for (const std::string& window :
         paths_in(call("/org/a11y/atspi/accessible/root", "org.a11y.atspi.Accessible.GetChildren")))
      for (const std::string& node : paths_in(call(window, "org.a11y.atspi.Accessible.GetChildren")))
        if (property(node, "Name").find("'Downloads'") != std::string::npos)
          return node;
    return {};
  }
  // The main window's list node once a screen reader reaches it; empty, and
  // a failure, when it cannot within 30 s.
  std::string reached_downloads_list() const {
    std::string downloads;
    EXPECT_TRUE(tov::test::wait_until([&] { return !(downloads = downloads_list()).empty(); }, 30s))
        << call("/org/a11y/atspi/accessible/root", "org.a11y.atspi.Accessible.GetChildren");
    return downloads;
  }
  // The names of the list's rows that have nodes, in order.
  std::vector<std::string> row_names(const std::string& list) const {
    std::vector<std::string> names;
    for (const std::string& row : paths_in(call(list, "org.a11y.atspi.Accessible.GetChildren")))
      names.push_back(property(row, "Name"));
    return names;
  }

  // The program started on the private bus, and its main window once the
  // program has told its name there; none, with the reason as a failure,
  // when either does not come.
  struct OnTheBus {
    tov::test::RunningProgram program;
    std::optional<std::string> main;
  };
  OnTheBus start_on_bus() {
    OnTheBus started{start({{"DBUS_SESSION_BUS_ADDRESS", bus_.address()}}), std::nullopt};
    auto main = wait_for_main();
    if (!main)
      ADD_FAILURE() << "no main window\n" << started.program.err_so_far() << log();
    else if (!named())
      ADD_FAILURE() << "no name on the bus\n" << log();
    else
      started.main = main;
    return started;
  }

  // The program's name on the bus, once it has said it.
  bool named() {
    const std::string said = "the windows are shown to screen readers as ";
    if (!tov::test::wait_until([&] { return log().find(said) != std::string::npos; }, 30s))
      return false;
    const std::string text = log();
    const std::size_t at = text.find(said) + said.size();
    name_ = text.substr(at, text.find('\n', at) - at);
    return true;
  }
  std::vector<std::string> children(const std::string& node) const {
    return paths_in(call(node, "org.a11y.atspi.Accessible.GetChildren"));
  }
  // The first node under `node` (itself included, depth first) whose role
  // name and name hold the texts given.
  std::string find_node(const std::string& node, std::string_view role, std::string_view name,
                        int depth = 6) const {
    const std::string has_role = call(node, "org.a11y.atspi.Accessible.GetRoleName");
    if (has_role.find(fmt::format("'{}'", role)) != std::string::npos &&
        property(node, "Name").find(name) != std::string::npos)
      return node;
    if (depth == 0)
      return {};
    for (const std::string& child : children(node))
      if (std::string found = find_node(child, role, name, depth - 1); !found.empty())
        return found;
    return {};
  }

  // The node of the window titled `title` and of its list named `list`,
  // once the screen reader can reach both (empty where it could not).
  std::pair<std::string, std::string> wait_list_node(std::string_view title, std::string_view list) const {
    std::string window, found;
    tov::test::wait_until(
        [&] {
          window = window_node(title);
          return !window.empty() && !(found = find_node(window, "listbox", list)).empty();
        },
        30s);
    return {window, found};
  }

  // The window node whose name holds `title`, or empty.
  std::string window_node(std::string_view title) const {
    std::string window;
    for (const std::string& w : children("/org/a11y/atspi/accessible/root"))
      if (property(w, "Name").find(title) != std::string::npos)
        window = w;
    return window;
  }
  // The node's AT-SPI states, as the two words of GetState.
  std::pair<unsigned, unsigned> states(const std::string& node) const {
    unsigned low = 0, high = 0;
    const std::string reply = call(node, "org.a11y.atspi.Accessible.GetState");
    if (std::sscanf(reply.c_str(), "([uint32 %u, %u],)", &low, &high) != 2)
      ADD_FAILURE() << node << ": " << reply;
    return {low, high};
  }
  bool has_state(const std::string& node, unsigned state) const {
    const auto [low, high] = states(node);
    return ((state < 32 ? low : high) >> (state % 32) & 1U) != 0;
  }
  // A second start of the program beside the running one, as a terminal
  // starts it.
  tov::test::ProgramRun second_start(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv{tov::test::k_main_program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return tov::test::run_program(argv,
                                  tov::test::with_env({{"DISPLAY", *xvfb_.display()},
                                                       {"TOV_DATA_DIR", data().string()},
                                                       {"ASAN_OPTIONS", "detect_leaks=0"}}),
                                  20s);
  }

  // A list with no downloads, whose window's close ends the program.
  void write_empty_list() {
    tov::store::ListFile list = fixture_list({"", "classic", false, false});
    list.items.clear();
    list.settings.close_to_tray = false;
    write_list(list);
  }
  // The window titled `title` that a second start opens by its show name.
  std::optional<std::string> show_by_name(const std::string& name, std::string_view title) const {
    const auto shown = second_start({"--show", name});
    EXPECT_EQ(shown.code, 0) << shown.out << shown.err;
    return shown.code == 0 ? wait_window(title) : std::nullopt;
  }

  tov::test::PrivateBus bus_{std::string(TOV_TEST_FIXTURES) + "/access/session-bus.conf"};
  std::optional<tov::test::StandInA11yBus> a11y_;
  std::string name_; // the program's name on the bus
};

TEST_F(ScreenReaderProgram, AThousandDownloadsShowThreeHundredRowsAroundThePage) {
  tov::store::ListFile list = fixture_list({"", "classic", false, false});
  list.items.clear();
  for (std::uint64_t id = 1; id <= 1000; ++id)
    list.items.push_back(tov::test::fixture_item(id, fmt::format("file-{:04}.bin", id),
                                                 tov::model::DownloadStatus::complete, 2000, 2000));
  list.next_id = 1001;
  // With a session bus the close button would keep the program running.
  list.settings.close_to_tray = false;
  write_list(list);
  auto [program, id] = start_on_bus();
  ASSERT_TRUE(id);

  const std::string downloads = reached_downloads_list();
  ASSERT_FALSE(downloads.empty());
  // The list counts all its rows; 300 of them, from the first, have nodes.
  std::vector<std::string> rows;
  EXPECT_TRUE(tov::test::wait_until([&] { return (rows = row_names(downloads)).size() == 300; }, 30s))
      << rows.size() << " rows with nodes";
  ASSERT_FALSE(rows.empty());
  EXPECT_NE(rows.front().find("file-0001.bin"), std::string::npos) << rows.front();
  EXPECT_NE(rows.back().find("file-0300.bin"), std::string::npos) << rows.back();
  keep(settled(*id), "screen_reader_list_top");

  // The keyboard takes the list to its last row: the window moves with the
  // page, ending at the last row.
  click(*id, 500, 320);
  keys(*id, "End");
  EXPECT_TRUE(tov::test::wait_until(
      [&] {
        rows = row_names(downloads);
        return rows.size() == 300 && rows.back().find("file-1000.bin") != std::string::npos;
      },
      30s))
      << rows.size() << " rows; the last " << (rows.empty() ? "" : rows.back());
  ASSERT_FALSE(rows.empty());
  EXPECT_NE(rows.front().find("file-0701.bin"), std::string::npos) << rows.front();
  keep(settled(*id), "screen_reader_list_end");
  close(program, *id);
}

// A file system keeps any bytes in a name, and so does the list. A screen
// reader reads such a download's row, and the title of its status window,
// with the bad bytes as U+FFFD, as the window draws them, where reading the
// row ended the program; the list keeps the name as it was.
TEST_F(ScreenReaderProgram, ANameThatIsNotUtf8IsReadWithItsBadBytesReplaced) {
  const std::string odd = "odd\xff\xfe name.bin";
  const std::string replaced = "odd\xef\xbf\xbd\xef\xbf\xbd name.bin";
  tov::store::ListFile list = fixture_list({"", "classic", false, false});
  list.items = {tov::test::fixture_item(1, "plain.bin", tov::model::DownloadStatus::complete, 2000, 2000),
                tov::test::fixture_item(2, odd, tov::model::DownloadStatus::stopped, 1'000'000, 1000)};
  list.next_id = 3;
  list.settings.close_to_tray = false;
  write_list(list);
  auto [program, main] = start_on_bus();
  ASSERT_TRUE(main);

  const std::string downloads = reached_downloads_list();
  ASSERT_FALSE(downloads.empty());
  std::vector<std::string> rows;
  ASSERT_TRUE(tov::test::wait_until([&] { return (rows = row_names(downloads)).size() == 2; }, 30s))
      << rows.size() << " rows with nodes";
  const auto read = [&](const std::string& name) {
    return std::ranges::any_of(rows,
                               [&](const std::string& row) { return row.find(name) != std::string::npos; });
  };
  EXPECT_TRUE(read("'plain.bin")) << fmt::format("{}", fmt::join(rows, " | "));
  ASSERT_TRUE(read("'" + replaced)) << fmt::format("{}", fmt::join(rows, " | ")) << program.err_so_far();
  keep(settled(*main), "screen_reader_name_not_utf8_list");

  // The status window of the last download, opened by its show name.
  auto status = show_by_name("progress", ".*name\\.bin.*");
  ASSERT_TRUE(status) << log() << program.err_so_far();
  std::string window;
  EXPECT_TRUE(tov::test::wait_until([&] { return !(window = window_node(replaced)).empty(); }, 30s))
      << program.err_so_far();
  keep(settled(*status), "screen_reader_name_not_utf8_status_window");

  auto saved = close(program, *main);
  ASSERT_TRUE(saved) << program.err_so_far();
  ASSERT_EQ(saved->items.size(), 2U);
  EXPECT_EQ(saved->items.back().file_name, odd);
}

// A screen reader user sets the speed limit of a paused download in its
// status window: the box takes the value and the window applies it as it
// applies a limit confirmed with Enter (here a remembered one, kept in the
// list).
TEST_F(ScreenReaderProgram, ASpeedLimitSetByAScreenReaderIsTakenAsConfirmed) {
  tov::store::ListFile list = fixture_list({"", "classic", false, false});
  list.items = {tov::test::fixture_item(1, "half.bin", tov::model::DownloadStatus::stopped, 1'000'000, 1000)};
  list.items.front().own_limit = 100 * 1024;
  list.next_id = 2;
  list.settings.close_to_tray = false;
  write_list(list);
  auto [program, main] = start_on_bus();
  ASSERT_TRUE(main);
  click(*main, 350, 125); // the download's row
  keys(*main, "Return");
  auto status = wait_window(".*half\\.bin.*");
  ASSERT_TRUE(status) << log();
  keep(settled(*status), "screen_reader_status_window");

  // The window's node, then its "Speed Limiter" tab, clicked where the
  // screen reader says it is.
  std::string window;
  ASSERT_TRUE(tov::test::wait_until([&] { return !(window = window_node("half.bin")).empty(); }, 30s));
  std::string tab;
  ASSERT_TRUE(
      tov::test::wait_until([&] { return !(tab = find_node(window, "tab", "Speed Limiter")).empty(); }, 30s));
  const std::string extents = call(tab, "org.a11y.atspi.Component.GetExtents", "0");
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_EQ(std::sscanf(extents.c_str(), "((%d, %d, %d, %d),)", &x, &y, &w, &h), 4) << extents;
  xdotool(fmt::format("mousemove {} {} sleep 0.1 mousedown 1 sleep 0.15 mouseup 1", x + w / 2, y + h / 2));

  std::string box;
  ASSERT_TRUE(tov::test::wait_until([&] { return !(box = find_node(window, "textbox", "")).empty(); }, 30s))
      << call(window, "org.a11y.atspi.Accessible.GetChildren");
  ASSERT_TRUE(tov::test::wait_until(
      [&] { return call(box, "org.a11y.atspi.Text.GetText", "0 1000").find("'100'") != std::string::npos; },
      30s))
      << call(box, "org.a11y.atspi.Text.GetText", "0 1000");
  const std::string answer = call(box, "org.a11y.atspi.EditableText.SetTextContents", "\"'40'\"");
  EXPECT_NE(answer.find("true"), std::string::npos) << answer;
  EXPECT_TRUE(tov::test::wait_until(
      [&] { return call(box, "org.a11y.atspi.Text.GetText", "0 1000").find("'40'") != std::string::npos; },
      30s))
      << call(box, "org.a11y.atspi.Text.GetText", "0 1000");
  keep(settled(*status), "screen_reader_status_window_limit_set");

  auto saved = close(program, *main);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->items.size(), 1U);
  EXPECT_EQ(saved->items.front().own_limit, std::optional<std::uint64_t>(40 * 1024));
}

// The sample list of the video window: six videos, the fourth a private
// one that cannot be had. A screen reader hears on each row whether it is
// chosen; a right click on a row makes it the cursor, and Space unticks it.
TEST_F(ScreenReaderProgram, AListOfVideosTellsEachRowsMarkAndTakesTheCursorFromEitherButton) {
  // AT-SPI's state numbers.
  constexpr unsigned k_checked = 4, k_focused = 12, k_selected = 23, k_checkable = 41;
  write_empty_list();
  auto [program, main] = start_on_bus();
  ASSERT_TRUE(main);
  auto video = show_by_name("video-playlist", "Download video from a page");
  ASSERT_TRUE(video) << log();

  const auto [window, videos] = wait_list_node("Download video from a page", "Videos");
  ASSERT_FALSE(videos.empty()) << call("/org/a11y/atspi/accessible/root",
                                       "org.a11y.atspi.Accessible.GetChildren");
  std::vector<std::string> rows;
  ASSERT_TRUE(tov::test::wait_until([&] { return (rows = children(videos)).size() == 6; }, 30s))
      << rows.size();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const bool available = r != 3;
    EXPECT_EQ(has_state(rows[r], k_checkable), available) << r << " " << property(rows[r], "Name");
    EXPECT_EQ(has_state(rows[r], k_checked), available) << r << " " << property(rows[r], "Name");
  }

  // The second row, clicked with the right button where the screen reader
  // says it is, then Space.
  const std::string extents = call(rows[1], "org.a11y.atspi.Component.GetExtents", "0");
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_EQ(std::sscanf(extents.c_str(), "((%d, %d, %d, %d),)", &x, &y, &w, &h), 4) << extents;
  xdotool(fmt::format("mousemove {} {} sleep 0.1 mousedown 3 sleep 0.15 mouseup 3", x + w / 2, y + h / 2));
  EXPECT_TRUE(tov::test::wait_until([&] { return has_state(rows[1], k_selected); }, 30s))
      << "the right click left the cursor where it was";
  EXPECT_TRUE(has_state(videos, k_focused));
  keep(settled(*video), "screen_reader_video_list_right_click");
  keys(*video, "space");
  EXPECT_TRUE(tov::test::wait_until([&] { return !has_state(rows[1], k_checked); }, 30s))
      << "Space left the second video chosen";
  EXPECT_TRUE(has_state(rows[0], k_checked));
  // The page address the window opened with keeps its text: the key went to
  // the list alone.
  const std::string address = find_node(window, "textbox", "");
  ASSERT_FALSE(address.empty());
  const std::string typed = call(address, "org.a11y.atspi.Text.GetText", "0 1000");
  EXPECT_NE(typed.find("'https://course.example/playlist'"), std::string::npos) << typed;
  keep(settled(*video), "screen_reader_video_list_unticked");
  close(program, *main);
}

// The video window's sample with subtitles, shown by name with a quality to
// pick into a window not open yet: the pick is made among the choices the
// programs on this computer allow (the conversions need ffmpeg), however
// late the window learns of them.
TEST_F(ScreenReaderProgram, ASampleShownByNamePicksTheQualityItNamesOnTheWindowsFirstOpening) {
  if (!std::filesystem::exists("/usr/bin/ffmpeg"))
    GTEST_SKIP() << "needs ffmpeg (scripts/setup)";
  constexpr unsigned k_selected = 23; // AT-SPI's state number
  write_empty_list();
  auto [program, main] = start_on_bus();
  ASSERT_TRUE(main);
  auto video = show_by_name("video-subs:opus", "Download video from a page");
  ASSERT_TRUE(video) << log();

  const auto [window, qualities] = wait_list_node("Download video from a page", "Quality");
  ASSERT_FALSE(qualities.empty()) << call("/org/a11y/atspi/accessible/root",
                                          "org.a11y.atspi.Accessible.GetChildren");
  std::string picked;
  EXPECT_TRUE(tov::test::wait_until(
      [&] {
        picked.clear();
        for (const std::string& row : children(qualities))
          if (has_state(row, k_selected))
            picked = property(row, "Name");
        return picked.find("OPUS") != std::string::npos;
      },
      20s))
      << "the chosen row: " << picked;
  keep(settled(*video), "screen_reader_video_sample_opus");
  close(program, *main);
}

// Automation finds a control by the fixed id it was given, as a screen
// reader's scripting reads it (AccessibleId): the link grabber's package
// password box, whatever the frame's widget ids.
TEST_F(ScreenReaderProgram, AControlWithAFixedIdIsFoundByIt) {
  write_empty_list();
  auto [program, main] = start_on_bus();
  ASSERT_TRUE(main);
  auto grabber = show_by_name("grabber", "Link grabber");
  ASSERT_TRUE(grabber) << log();
  keep(settled(*grabber), "screen_reader_grabber");
  // Depth first under `node`: the node whose AccessibleId is `id`.
  const std::function<std::string(const std::string&, int)> with_id = [&](const std::string& node,
                                                                          int depth) -> std::string {
    if (property(node, "AccessibleId").find("'grabber-password'") != std::string::npos)
      return node;
    if (depth == 0)
      return {};
    for (const std::string& child : children(node))
      if (std::string found = with_id(child, depth - 1); !found.empty())
        return found;
    return {};
  };
  std::string password;
  ASSERT_TRUE(tov::test::wait_until(
      [&] {
        const std::string window = window_node("Link grabber");
        return !window.empty() && !(password = with_id(window, 8)).empty();
      },
      30s))
      << "no node has the automation id";
  EXPECT_NE(property(password, "Name").find("Archive password"), std::string::npos)
      << property(password, "Name");
  (void)close(program, *main);
}

} // namespace
