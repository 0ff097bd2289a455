// `tolvane` in window mode as a whole program, on a private X server: its
// main window and a dialog as native windows (type, owner, title), a click
// reaching a dialog's button, a second start handing its request over, and
// the list saved when the window closes or the display goes away.
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/store/list_file.hpp"
#include "ipc/client.hpp"
#include "ipc/endpoint.hpp"
#include "support/command_output.hpp"
#include "support/latch.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/window_manager.hpp"
#include "support/xvfb.hpp"

// Last: its macros (None, Bool, Status) would break the headers above.
#include "support/window_close.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path k_main_program = fs::path(TOV_BIN_DIR) / "tolvane";
constexpr std::string_view k_main_title = "Kestrun Download Manager 0.5.2";
constexpr std::string_view k_about_title = "About Kestrun Download Manager";
constexpr std::string_view k_first_start_title = "Choose a language";

using tov::test::output_of;

class WindowProgram : public testing::Test {
protected:
  void SetUp() override {
    if (!xvfb_.display())
      GTEST_SKIP() << "Xvfb did not start";
  }

  tov::test::ProgramOptions options() const {
    auto options = tov::test::with_env({{"DISPLAY", *xvfb_.display()},
                                        {"TOV_DATA_DIR", data().string()},
                                        {"LIBGL_ALWAYS_SOFTWARE", "1"},
                                        {"TOV_LOG", "debug"},
                                        // Mesa keeps some of its allocations to the end.
                                        {"ASAN_OPTIONS", "detect_leaks=0"}});
    if (theme_)
      options.env.emplace_back("TOV_THEME", *theme_);
    options.env.insert(options.env.end(), extra_env_.begin(), extra_env_.end());
    return options;
  }
  tov::test::RunningProgram start(std::vector<std::string> extra = {}) const {
    std::vector<std::string> argv{k_main_program.string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return tov::test::start_program(argv, options());
  }
  fs::path data() const { return dir_.path() / "data"; }

  // The X window id of the top-level window with this exact title, or none.
  std::optional<std::string> window_titled(std::string_view title) const {
    const std::string tree = output_of(fmt::format("xwininfo -display {} -root -tree", *xvfb_.display()));
    const std::regex line(fmt::format(R"((0x[0-9a-f]+) "{}")", title));
    std::smatch match;
    if (std::regex_search(tree, match, line))
      return match[1].str();
    return std::nullopt;
  }
  // Shown (mapped) with its properties set: they are set before it is shown.
  std::optional<std::string> wait_for_window(std::string_view title) const {
    std::optional<std::string> id;
    tov::test::wait_until(
        [&] {
          id = window_titled(title);
          return id && output_of(fmt::format("xwininfo -display {} -id {}", *xvfb_.display(), *id))
                               .find("IsViewable") != std::string::npos;
        },
        20s);
    return id;
  }
  // The program logs its first frame once its application object runs.
  bool wait_for_first_frame() const {
    return tov::test::wait_until(
        [&] {
          return tov::test::read_file(data() / "logs" / "tov.log").find("first frame drawn") !=
                 std::string::npos;
        },
        20s);
  }
  // What the program said, with its log (the windowing layer's own reason).
  std::string said(const tov::test::RunningProgram& program) const {
    return program.err_so_far() + "\n--- log ---\n" + tov::test::read_file(data() / "logs" / "tov.log");
  }
  std::string property(const std::string& id, std::string_view name) const {
    return output_of(fmt::format("xprop -display {} -id {} {}", *xvfb_.display(), id, name));
  }
  void xdotool(const std::string& args) const { xvfb_.xdotool(args); }
  // A click at (x, y) inside the window, in screen points.
  std::string at(const std::string& id, int x, int y) const {
    const std::string info = output_of(fmt::format("xwininfo -display {} -id {}", *xvfb_.display(), id));
    auto number = [&](std::string_view key) {
      const auto where = info.find(key);
      return where == std::string::npos ? 0 : std::atoi(info.c_str() + where + key.size());
    };
    return fmt::format("mousemove {} {} click 1", number("Absolute upper-left X:") + x,
                       number("Absolute upper-left Y:") + y);
  }

  // Clicks at (x, y) inside the dialog until the window titled `title` has
  // gone: the first clicks can land before the dialog's first frame.
  bool click_until_closed(const std::string& id, int x, int y, std::string_view title) const {
    return tov::test::wait_until(
        [&] {
          xdotool(at(id, x, y));
          return !window_titled(title);
        },
        20s);
  }

  // What a window manager sends when the user closes a window.
  void ask_to_close(const std::string& id) const {
    ASSERT_TRUE(tov::test::ask_to_close(*xvfb_.display(), id));
  }

  // Where the window is on the screen and how large: x, y, width, height.
  std::array<int, 4> geometry(const std::string& id) const {
    const std::string info = output_of(fmt::format("xwininfo -display {} -id {}", *xvfb_.display(), id));
    auto number = [&](std::string_view key) {
      const auto where = info.find(key);
      return where == std::string::npos ? -1 : std::atoi(info.c_str() + where + key.size());
    };
    return {number("Absolute upper-left X:"), number("Absolute upper-left Y:"), number("Width:"),
            number("Height:")};
  }

  // How often the log says `text` (the log holds every run on the folder).
  std::size_t times_logged(std::string_view text) const {
    const std::string log = tov::test::read_file(data() / "logs" / "tov.log");
    std::size_t count = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size()))
      ++count;
    return count;
  }
  bool wait_until_logged(std::string_view text, std::size_t times) const {
    return tov::test::wait_until([&] { return times_logged(text) >= times; }, 60s);
  }
  // A show request over the channel; the program may end before it answers.
  void show(std::string name) const {
    tov::ipc::Envelope request;
    request.show = std::move(name);
    (void)tov::ipc::send_request(data() / "ipc.json", request);
  }
  // The process that wrote the channel's endpoint.
  std::optional<pid_t> endpoint_pid() const {
    auto endpoint = tov::ipc::read_endpoint_json(tov::test::read_file(data() / "ipc.json"));
    if (!endpoint)
      return std::nullopt;
    return static_cast<pid_t>(endpoint->pid);
  }

  tov::test::TempDir dir_;
  tov::test::Xvfb xvfb_;
  std::optional<std::string> theme_; // TOV_THEME for the program
  std::vector<std::pair<std::string, std::string>> extra_env_;
};

// A panic, or an exception nobody catches, adds an entry to crash.log in the
// data folder (where, the message, a blank line, the backtrace) and keeps
// what earlier ones wrote.
TEST_F(WindowProgram, APanicAddsItsEntryToTheCrashLog) {
  extra_env_ = {{"TOV_CRASH_TEST", "1"}, {"TOV_CRASH_MONITOR", "off"}};
  struct Case {
    const char* kind;
    const char* entry_start;
    const char* in_entry;
  };
  const Case cases[] = {
      {"panic", "panicked at ", "src/app/core/requests/show_window.cpp:"},
      {"throw", "panicked at an exception nobody caught:\ncrash test: an exception nobody catches\n\n",
       "crash test: "},
  };
  std::string before = "an entry of an earlier run\n";
  fs::create_directories(data());
  tov::test::write_file(data() / "crash.log", before);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    auto program = start();
    ASSERT_TRUE(wait_until_logged("first frame drawn", 1)) << said(program);
    fs::remove(data() / "logs" / "tov.log");
    show(fmt::format("crash-test:{}", c.kind));
    auto run = program.wait_for(30s);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->signal, SIGABRT) << run->err;
    const std::string log = tov::test::read_file(data() / "crash.log");
    ASSERT_TRUE(log.starts_with(before)) << log;
    const std::string entry = log.substr(before.size());
    EXPECT_TRUE(entry.starts_with(c.entry_start)) << entry;
    EXPECT_NE(entry.find(c.in_entry), std::string::npos) << entry;
    EXPECT_NE(entry.find("crash test: "), std::string::npos) << entry;
    // The backtrace after the blank line.
    const auto blank = entry.find("\n\n");
    ASSERT_NE(blank, std::string::npos) << entry;
    EXPECT_NE(entry.find("tolvane", blank), std::string::npos) << entry;
    before = log;
  }
}

// In an off-screen run the show name "renderer-lost" stands for a lost
// graphics device: the list is saved, the loss's time noted, and the program
// starts again; a second loss within 10 minutes is recorded as such, and the
// start after it says so.
TEST_F(WindowProgram, ALostRendererSavesTheListAndStartsTheProgramAgain) {
  extra_env_ = {{"TOV_OFFSCREEN", "1"}, {"TOV_CRASH_MONITOR", "off"}};
  auto program = start();
  ASSERT_TRUE(wait_until_logged("first frame drawn", 1)) << said(program);
  ASSERT_FALSE(fs::exists(data() / "downloads.json"));
  EXPECT_FALSE(fs::exists(data() / "direct3d-starting")) << "removed at the first frame";
  const auto first_pid = endpoint_pid();
  ASSERT_TRUE(first_pid);

  const auto lost_at = std::time(nullptr);
  show("renderer-lost");
  auto run = program.wait_for(30s);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->code, 1) << run->err;
  EXPECT_TRUE(tov::store::parse_list_file(tov::test::read_file(data() / "downloads.json")));
  const std::string lost = tov::test::read_file(data() / "direct3d-lost");
  EXPECT_GE(std::atoll(lost.c_str()), lost_at) << lost;
  EXPECT_LE(std::atoll(lost.c_str()), std::time(nullptr)) << lost;
  EXPECT_FALSE(fs::exists(data() / "direct3d-failed.txt")) << "one loss is no failure";
  EXPECT_EQ(times_logged("the graphics card was lost (Destroyed: the test destroyed the device): starting "
                         "TOV again"),
            1u);

  // The program started again on its own and drew.
  ASSERT_TRUE(wait_until_logged("first frame drawn", 2)) << tov::test::read_file(data() / "logs" / "tov.log");
  ASSERT_TRUE(tov::test::wait_until([&] { return endpoint_pid() && *endpoint_pid() != *first_pid; }, 30s));
  const pid_t second_pid = *endpoint_pid();

  show("renderer-lost");
  ASSERT_TRUE(wait_until_logged("first frame drawn", 3)) << tov::test::read_file(data() / "logs" / "tov.log");
  EXPECT_TRUE(tov::test::read_file(data() / "direct3d-failed.txt")
                  .starts_with("lost-twice\nthe graphics card was lost (Destroyed: the test destroyed the "
                               "device), twice within 10 minutes"));
  EXPECT_EQ(tov::test::read_file(data() / "direct3d-lost"), lost) << "a second loss leaves the time";
  EXPECT_EQ(times_logged("OpenGL failed here before (LostTwice: the graphics card was lost"), 1u);
  EXPECT_EQ(times_logged("(OpenGL failed here before: the graphics card was lost"), 1u);

  // The third program ends as a user closes it.
  ASSERT_TRUE(tov::test::wait_until([&] { return endpoint_pid() && *endpoint_pid() != second_pid; }, 30s));
  const pid_t third_pid = *endpoint_pid();
  auto main_id = wait_for_window(k_main_title);
  ASSERT_TRUE(main_id);
  ask_to_close(*main_id);
  const bool ended = tov::test::wait_until([&] { return ::kill(third_pid, 0) != 0; }, 30s);
  if (!ended)
    ::kill(third_pid, SIGKILL);
  EXPECT_TRUE(ended);
}

// An off-screen run with TOV_TEST_NO_FIRST_FRAME never reports its first
// frame: once 10 s have passed outside the program's own code (the 3 s the
// application object takes to make do not count) the failure is recorded
// and the program starts again, and the new start, with the failure on
// record, is not watched and says why.
TEST_F(WindowProgram, AStartWithoutAFirstFrameIsRecordedAndTheProgramStartsAgain) {
  extra_env_ = {{"TOV_OFFSCREEN", "1"},
                {"TOV_CRASH_MONITOR", "off"},
                {"TOV_TEST_NO_FIRST_FRAME", "1"},
                {"TOV_TEST_SLOW_START", "3000"}};
  auto program = start();
  auto run = program.wait_for(60s);
  ASSERT_TRUE(run) << said(program);
  EXPECT_EQ(run->code, 1) << run->err;
  EXPECT_EQ(times_logged("first frame drawn"), 0u);
  const std::string log = tov::test::read_file(data() / "logs" / "tov.log");
  // What draws, with the driver's own renderer and version strings.
  EXPECT_TRUE(std::regex_search(
      log,
      std::regex(R"(drawing with OpenGL on [^\n]+ \([^\n]+\), \d+ ms after start \(the default here\))")))
      << log;
  const std::string failed = tov::test::read_file(data() / "direct3d-failed.txt");
  std::smatch found;
  ASSERT_TRUE(std::regex_match(
      failed, found,
      std::regex(R"(no-first-frame\nOpenGL drew no first frame within 10 s \((\d+) s after start\))")))
      << failed;
  EXPECT_GE(std::stoi(found[1].str()), 13) << failed;
  EXPECT_FALSE(fs::exists(data() / "direct3d-starting"));
  EXPECT_EQ(times_logged("after start): starting TOV again"), 1u) << log;

  // The program started again on its own, with the failure on record.
  ASSERT_TRUE(wait_until_logged("OpenGL failed here before (NoFirstFrame: OpenGL drew no first frame", 1))
      << tov::test::read_file(data() / "logs" / "tov.log");
  ASSERT_TRUE(wait_until_logged("(OpenGL failed here before: OpenGL drew no first frame", 1))
      << tov::test::read_file(data() / "logs" / "tov.log");
  std::optional<pid_t> second;
  ASSERT_TRUE(tov::test::wait_until([&] { return (second = endpoint_pid()).has_value(); }, 30s));
  auto main_id = wait_for_window(k_main_title);
  ASSERT_TRUE(main_id);
  ask_to_close(*main_id);
  const bool ended = tov::test::wait_until([&] { return ::kill(*second, 0) != 0; }, 30s);
  if (!ended)
    ::kill(*second, SIGKILL);
  EXPECT_TRUE(ended);
  EXPECT_EQ(times_logged("starting TOV again"), 1u) << "the new start is not watched";
}

// With TOV_TEST_NO_OPENGL an off-screen run asks for what no OpenGL driver
// offers: the start fails as on a computer without OpenGL, says so, and
// ends with an error and no window.
TEST_F(WindowProgram, AStartWithoutOpenGLSaysSoAndEnds) {
  extra_env_ = {{"TOV_OFFSCREEN", "1"}, {"TOV_CRASH_MONITOR", "off"}, {"TOV_TEST_NO_OPENGL", "1"}};
  auto program = start();
  auto run = program.wait_for(30s);
  ASSERT_TRUE(run) << said(program);
  EXPECT_EQ(run->code, 1) << run->err;
  EXPECT_TRUE(run->err.starts_with("Error: ")) << run->err;
  EXPECT_EQ(times_logged("OpenGL didn't start: "), 1u) << said(program);
  EXPECT_EQ(times_logged("first frame drawn"), 0u);
  EXPECT_FALSE(window_titled(k_main_title));
  EXPECT_FALSE(fs::exists(data() / "direct3d-starting"));
}

TEST_F(WindowProgram, OpensItsWindowsAndASecondStartHandsOver) {
  auto program = start();
  auto main_id = wait_for_window(k_main_title);
  ASSERT_TRUE(main_id) << said(program);
  ASSERT_TRUE(wait_for_first_frame());
  EXPECT_NE(property(*main_id, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_NORMAL"), std::string::npos);
  EXPECT_NE(property(*main_id, "WM_CLASS").find("\"tolvane\", \"tolvane\""), std::string::npos)
      << property(*main_id, "WM_CLASS");

  // A second start hands "show about" to the running program and ends.
  auto second = tov::test::run_program({k_main_program.string(), "/show", "About"}, options(), 20s);
  EXPECT_EQ(second.code, 0) << second.err;
  auto about_id = wait_for_window(k_about_title);
  ASSERT_TRUE(about_id) << said(program);
  EXPECT_NE(property(*about_id, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos);
  const std::string owner = property(*about_id, "WM_TRANSIENT_FOR");
  EXPECT_NE(owner.find(*main_id), std::string::npos) << owner;

  ASSERT_TRUE(tov::test::wait_until(
      [&] {
        return tov::test::read_file(data() / "logs" / "tov.log").find("window opened: about") !=
               std::string::npos;
      },
      20s));
  // Its OK button (336..409 x 204..225) closes it; a click beside it does
  // not. A click before the dialog's first frames finds no widget there yet,
  // so the button is clicked until the dialog goes.
  xdotool(at(*about_id, 100, 60));
  EXPECT_TRUE(window_titled(k_about_title));
  EXPECT_TRUE(click_until_closed(*about_id, 372, 214, k_about_title))
      << tov::test::read_file(data() / "logs" / "tov.log");

  ask_to_close(*main_id);
  auto run = program.wait_for(20s);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->code, 0) << run->err;
  EXPECT_TRUE(tov::store::parse_list_file(tov::test::read_file(data() / "downloads.json")));
}

// A closed terminal (SIGHUP) and the display going away (a logout) end the
// program as its own Exit does: the list is saved, the exit code is 0, and
// the crash monitor writes no report of an unexpected end.
TEST_F(WindowProgram, AClosedTerminalOrALostDisplayIsAnOrdinaryEnd) {
  const struct {
    const char* end;
    bool display_lost;
  } ends[] = {{"a closed terminal", false}, {"the display lost", true}}; // the display's loss last
  for (const auto& end : ends) {
    SCOPED_TRACE(end.end);
    fs::remove_all(data());
    auto program = start();
    ASSERT_TRUE(wait_for_window(k_main_title)) << said(program);
    ASSERT_TRUE(wait_for_first_frame());
    ASSERT_FALSE(fs::exists(data() / "downloads.json"));
    if (end.display_lost)
      xvfb_.stop();
    else
      ::kill(program.pid(), SIGHUP);
    auto run = program.wait_for(20s);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->code, 0) << run->err;
    EXPECT_TRUE(tov::store::parse_list_file(tov::test::read_file(data() / "downloads.json"))) << run->err;
    // The monitor has taken note of the end before the program ended.
    EXPECT_FALSE(fs::exists(data() / "crashes") && !fs::is_empty(data() / "crashes")) << said(program);
  }
}

TEST_F(WindowProgram, ADamagedListIsSetAsideAndTheLogSaysWhere) {
  fs::create_directories(data());
  tov::test::write_file(data() / "downloads.json", R"({"next_id": 2, "items": [{"id": 1,)");
  auto program = start();
  ASSERT_TRUE(wait_for_window(k_main_title)) << said(program);
  ASSERT_TRUE(wait_for_first_frame());
  const std::string log = tov::test::read_file(data() / "logs" / "tov.log");
  const std::string line =
      fmt::format("The download list {} could not be read", (data() / "downloads.json").string());
  EXPECT_NE(log.find(line), std::string::npos) << log;
  EXPECT_NE(log.find("it was set aside as " + (data() / "downloads.json.corrupt-").string()),
            std::string::npos)
      << log;
  xvfb_.stop();
  ASSERT_TRUE(program.wait_for(20s));
}

// What the start does with an update's leftovers reaches the log: a record
// that does not read is named there.
TEST_F(WindowProgram, TheUpdateLeftoversAreToldInTheLog) {
  fs::create_directories(data());
  tov::test::write_file(data() / "update_leftovers.json", "{\"made\": 7}");
  auto program = start();
  ASSERT_TRUE(wait_for_window(k_main_title)) << said(program);
  ASSERT_TRUE(wait_for_first_frame());
  const std::string log = tov::test::read_file(data() / "logs" / "tov.log");
  EXPECT_NE(log.find((data() / "update_leftovers.json").string() + " does not read"), std::string::npos)
      << log;
  xvfb_.stop();
  ASSERT_TRUE(program.wait_for(20s));
}

// The first start asks for the language once, in the language the program
// already runs in: the environment's when offered, else English, never a
// fixed other one. Cancel keeps that language and the question is not asked
// again.
TEST_F(WindowProgram, FirstStartAsksForTheLanguageOnce) {
  auto program = start();
  auto main_id = wait_for_window(k_main_title);
  ASSERT_TRUE(main_id) << said(program);
  auto language_id = wait_for_window(k_first_start_title);
  ASSERT_TRUE(language_id) << said(program);
  EXPECT_NE(property(*language_id, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_DIALOG"),
            std::string::npos);
  EXPECT_NE(property(*language_id, "WM_TRANSIENT_FOR").find(*main_id), std::string::npos);
  // Cancel (295..368 x 419..440, 13 lower when the explanation takes two lines).
  EXPECT_TRUE(click_until_closed(*language_id, 330, 436, k_first_start_title))
      << tov::test::read_file(data() / "logs" / "tov.log");
  ask_to_close(*main_id);
  auto run = program.wait_for(20s);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->code, 0) << run->err;
  auto list = tov::store::parse_list_file(tov::test::read_file(data() / "downloads.json"));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->settings.language, std::optional<std::string>("en"));
  EXPECT_TRUE(list->settings.language_asked);

  // Asked once: the next start shows the main window alone.
  auto again = start();
  ASSERT_TRUE(wait_for_window(k_main_title)) << said(again);
  // The second run's first frame (the log holds both runs): its windows are up.
  ASSERT_TRUE(tov::test::wait_until(
      [&] {
        const std::string log = tov::test::read_file(data() / "logs" / "tov.log");
        const auto first = log.find("first frame drawn");
        return first != std::string::npos && log.find("first frame drawn", first + 1) != std::string::npos;
      },
      20s))
      << said(again);
  EXPECT_FALSE(window_titled(k_first_start_title));
  ask_to_close(*wait_for_window(k_main_title));
  auto second = again.wait_for(20s);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->code, 0) << second->err;
}

// The main window, a dialog and a popup menu are three native windows: the
// menu of the language window's search box is a popup menu window of its
// own, transient for the dialog and left alone by the window manager.
TEST_F(WindowProgram, APopupMenuIsANativeWindowOfItsOwn) {
  auto program = start();
  auto main_id = wait_for_window(k_main_title);
  ASSERT_TRUE(main_id) << said(program);
  auto language_id = wait_for_window(k_first_start_title);
  ASSERT_TRUE(language_id) << said(program);
  // A right click on the search box (from x 60 to 368, y 34 to 55, 13 lower
  // when the explanation takes two lines) opens its
  // menu; the first clicks can land before the dialog's first frame.
  const auto dialog = geometry(*language_id);
  const int x = dialog[0], y = dialog[1];
  std::optional<std::string> menu_id;
  ASSERT_TRUE(tov::test::wait_until(
      [&] {
        xdotool(fmt::format("mousemove {} {} click 3", x + 300, y + 51));
        menu_id = wait_for_window("tolvane menu 0");
        return menu_id.has_value();
      },
      30s))
      << said(program);
  EXPECT_NE(property(*menu_id, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_POPUP_MENU"),
            std::string::npos);
  EXPECT_NE(property(*menu_id, "WM_TRANSIENT_FOR").find(*language_id), std::string::npos)
      << property(*menu_id, "WM_TRANSIENT_FOR");
  EXPECT_NE(output_of(fmt::format("xwininfo -display {} -id {}", *xvfb_.display(), *menu_id))
                .find("Override Redirect State: yes"),
            std::string::npos);
  // Three windows of the program: the main window, the dialog, the menu.
  EXPECT_NE(*menu_id, *language_id);
  EXPECT_NE(*menu_id, *main_id);
  const auto menu = geometry(*menu_id);
  EXPECT_GE(menu[0], x + 290);
  EXPECT_GE(menu[1], y + 34);

  // Escape closes the menu and leaves the dialog.
  xdotool("key Escape");
  EXPECT_TRUE(tov::test::wait_until([&] { return !window_titled("tolvane menu 0"); }, 20s));
  ask_to_close(*main_id);
  auto run = program.wait_for(20s);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->code, 0) << run->err;
}

// With a theme that paints its own title bar, under a real window manager:
// the windows have no frame of the window manager's, a drag on the bar
// moves the main window, a double click and the Maximize button maximize
// and restore it, Minimize iconifies it, and the bar's Close buttons close
// the dialog and end the program with the list saved.
class WindowFrame : public WindowProgram {
protected:
  void SetUp() override {
    WindowProgram::SetUp();
    if (IsSkipped())
      return;
    manager_.emplace(*xvfb_.display());
    ASSERT_TRUE(manager_->running()) << "openbox did not start";
    theme_ = "metro";
  }
  bool has_state(const std::string& id, std::string_view state) const {
    return property(id, "_NET_WM_STATE").find(state) != std::string::npos;
  }
  // A click at (x, y) of the window, once the window manager has it placed.
  void click(const std::string& id, int x, int y, int times = 1) const {
    const auto place = geometry(id);
    xdotool(
        fmt::format("mousemove {} {} click --repeat {} --delay 120 1", place[0] + x, place[1] + y, times));
  }
  std::optional<tov::test::WindowManager> manager_;
};

TEST_F(WindowFrame, TheOwnTitleBarMovesMaximizesMinimizesAndCloses) {
  auto program = start();
  auto main_id = wait_for_window(k_main_title);
  ASSERT_TRUE(main_id) << said(program);
  ASSERT_TRUE(wait_for_first_frame()) << said(program);
  // No frame of the window manager's around it.
  EXPECT_TRUE(tov::test::wait_until(
      [&] { return property(*main_id, "_NET_FRAME_EXTENTS").find("= 0, 0, 0, 0") != std::string::npos; },
      20s))
      << property(*main_id, "_NET_FRAME_EXTENTS");

  // The first-start dialog closes by its own bar's Close button (the
  // Metro look: 46 points wide at the right end).
  auto language_id = wait_for_window(k_first_start_title);
  ASSERT_TRUE(language_id) << said(program);
  EXPECT_NE(property(*language_id, "_NET_FRAME_EXTENTS").find("= 0, 0, 0, 0"), std::string::npos);
  EXPECT_TRUE(tov::test::wait_until(
      [&] {
        click(*language_id, 380 - 23, 16);
        return !window_titled(k_first_start_title);
      },
      20s))
      << said(program);

  // A drag on the caption moves the window by as much as the pointer went.
  const auto before = geometry(*main_id);
  ASSERT_GT(before[2], 600);
  const int grab_x = before[0] + 400, grab_y = before[1] + 16;
  xdotool(
      fmt::format("mousemove {} {} mousedown 1 sleep 0.4 mousemove {} {} sleep 0.4 mousemove {} {} sleep 0.4 "
                  "mouseup 1",
                  grab_x, grab_y, grab_x + 10, grab_y + 6, grab_x + 120, grab_y + 60));
  EXPECT_TRUE(tov::test::wait_until(
      [&] {
        const auto now = geometry(*main_id);
        return std::abs(now[0] - (before[0] + 120)) <= 2 && std::abs(now[1] - (before[1] + 60)) <= 2;
      },
      10s))
      << fmt::format("from {},{} to {},{}", before[0], before[1], geometry(*main_id)[0],
                     geometry(*main_id)[1]);

  // A double click on the caption maximizes; Maximize (the second slot from
  // the right end) restores.
  click(*main_id, 400, 16, 2);
  EXPECT_TRUE(tov::test::wait_until([&] { return has_state(*main_id, "_NET_WM_STATE_MAXIMIZED_VERT"); }, 10s))
      << property(*main_id, "_NET_WM_STATE");
  ASSERT_TRUE(tov::test::wait_until([&] { return geometry(*main_id)[2] > before[2]; }, 10s));
  click(*main_id, geometry(*main_id)[2] - 46 - 23, 16);
  EXPECT_TRUE(
      tov::test::wait_until([&] { return !has_state(*main_id, "_NET_WM_STATE_MAXIMIZED_VERT"); }, 10s))
      << property(*main_id, "_NET_WM_STATE");
  ASSERT_TRUE(tov::test::wait_until([&] { return geometry(*main_id)[2] == before[2]; }, 10s));
  click(*main_id, before[2] - 46 - 23, 16);
  EXPECT_TRUE(tov::test::wait_until([&] { return has_state(*main_id, "_NET_WM_STATE_MAXIMIZED_HORZ"); }, 10s))
      << property(*main_id, "_NET_WM_STATE");
  ASSERT_TRUE(tov::test::wait_until([&] { return geometry(*main_id)[2] > before[2]; }, 10s));
  click(*main_id, geometry(*main_id)[2] - 46 - 23, 16);
  ASSERT_TRUE(tov::test::wait_until([&] { return geometry(*main_id)[2] == before[2]; }, 10s));

  // A drag on the left edge (the right one may be off the screen) widens the
  // window as far as the pointer went.
  const auto placed = geometry(*main_id);
  ASSERT_GT(placed[0], 100);
  const int edge_x = placed[0] + 1, edge_y = placed[1] + 200;
  xdotool(
      fmt::format("mousemove {} {} mousedown 1 sleep 0.4 mousemove {} {} sleep 0.4 mousemove {} {} sleep 0.4 "
                  "mouseup 1",
                  edge_x, edge_y, edge_x - 10, edge_y, edge_x - 80, edge_y));
  EXPECT_TRUE(tov::test::wait_until(
      [&] {
        const auto now = geometry(*main_id);
        return std::abs(now[2] - (placed[2] + 80)) <= 2 && std::abs(now[0] - (placed[0] - 80)) <= 2;
      },
      10s))
      << fmt::format("width {} then {}", placed[2], geometry(*main_id)[2]);
  const int wide = geometry(*main_id)[2];

  // Minimize (the third slot) iconifies; the window manager brings it back.
  click(*main_id, wide - 92 - 23, 16);
  EXPECT_TRUE(tov::test::wait_until([&] { return has_state(*main_id, "_NET_WM_STATE_HIDDEN"); }, 10s))
      << property(*main_id, "_NET_WM_STATE");
  xdotool(fmt::format("windowactivate {}", *main_id));
  ASSERT_TRUE(tov::test::wait_until([&] { return !has_state(*main_id, "_NET_WM_STATE_HIDDEN"); }, 10s));

  // Close ends the program, the list saved.
  std::optional<tov::test::ProgramRun> run;
  ASSERT_TRUE(tov::test::wait_until(
      [&] {
        click(*main_id, wide - 23, 16);
        run = program.wait_for(1s);
        return run.has_value();
      },
      20s));
  EXPECT_EQ(run->code, 0) << run->err;
  EXPECT_TRUE(tov::store::parse_list_file(tov::test::read_file(data() / "downloads.json")));
}

} // namespace
