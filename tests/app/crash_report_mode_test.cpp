// The crash report mode: `tolvane` started as the crash monitor of a
// program that crashes on purpose, on a private X server. The crash opens
// the report window as a native window of its own; clicks reach its Copy,
// Send and Close buttons; a program killed after introducing itself leaves
// an end report and no window. Also the mode's arguments and its wait.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "app/core/app/channel.hpp"
#include "app/crashui/report_mode.hpp"
#include "app/text/png.hpp"
#include "crash/crash_child.hpp"
#include "i18n/i18n.hpp"
#include "support/command_output.hpp"
#include "support/latch.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/thread_census.hpp"
#include "support/window_manager.hpp"
#include "support/xvfb.hpp"

// Last: its macros (None, Bool, Status) would break the headers above.
#include "support/window_picture.hpp"

namespace tov::crashui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path k_program = fs::path(TOV_BIN_DIR) / "tolvane";

using test::output_of;

// Ended, or only a zombie that nobody reaped yet.
bool process_gone(pid_t pid) {
  if (::kill(pid, 0) != 0)
    return true;
  const std::string stat = test::read_file(fmt::format("/proc/{}/stat", pid));
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

TEST(ReportModeArgs, AllThreeOrANormalStart) {
  struct Case {
    std::vector<std::string> args;
    std::optional<MonitorArgs> want;
  };
  const Case cases[] = {
      {{"--crash-monitor", "/run/s.sock", "--data", "/d", "--parent", "42"},
       MonitorArgs{"/run/s.sock", "/d", 42}},
      {{"--parent", "+7", "--data", "/d", "--crash-monitor", "s"}, MonitorArgs{"s", "/d", 7}},
      {{"--crash-monitor", "a", "--crash-monitor", "b", "--data", "/d", "--parent", "4294967295"},
       MonitorArgs{"a", "/d", 4294967295u}},
      {{"--crash-monitor", "s", "--data", "/d", "--parent", "4294967296"}, std::nullopt},
      {{"--crash-monitor", "s", "--data", "/d", "--parent", "x1"}, std::nullopt},
      {{"--crash-monitor", "s", "--data", "/d", "--parent", "-1"}, std::nullopt},
      {{"--crash-monitor", "s", "--data", "/d", "--parent"}, std::nullopt},
      {{"--crash-monitor", "s", "--parent", "3"}, std::nullopt},
      {{"/show", "About"}, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(read_monitor_args(c.args), c.want) << fmt::format("{}", fmt::join(c.args, " "));
}

TEST(ReportModeWait, OnlyADumpOpensTheWindowAndOnlyAnUnexplainedEndLeavesAReport) {
  crash::CrashContext introduced;
  // As the monitor keeps it: every key the record must have.
  introduced.session =
      nlohmann::json{{"version", "0.5.2"},    {"commit", "unknown"},  {"install", "Built from source"},
                     {"os", "Linux"},         {"os_version", "test"}, {"arch", "x86_64"},
                     {"language", "en"},      {"dark", false},        {"pid", 1},
                     {"exe", "/bin/tolvane"}, {"started", 0}};
  struct Case {
    const char* name;
    std::vector<ModeEvent> events;
    bool window;
    bool end_report;
  };
  const Case cases[] = {
      {"normal close", {crash::RecoveredEvent{}, crash::ClientGone{introduced, true}}, false, false},
      {"never introduced", {crash::ClientGone{{}, false}}, false, false},
      {"killed from outside", {crash::ClientGone{introduced, false}}, false, true},
      {"server failed", {ServerFailed{"no socket"}}, false, false},
      {"queue closed", {}, false, false},
      {"thaw first, then a dump",
       {crash::RecoveredEvent{}, crash::DumpWritten{introduced, "/d/x.dmp", crash::CrashKind::freeze}},
       true,
       false},
      {"no dump", {crash::DumpFailed{introduced, "ptrace refused", crash::CrashKind::panic}}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir data;
    auto channel = app::make_channel<ModeEvent>();
    for (const auto& event : c.events)
      channel.first.send(event);
    { auto gone = std::move(channel.first); }
    auto wanted = wait_for_report(channel.second, data.path());
    EXPECT_EQ(wanted.has_value(), c.window);
    EXPECT_EQ(!test::files_in(data / "crashes", ".txt").empty(), c.end_report);
    if (wanted && std::holds_alternative<crash::DumpFailed>(c.events.back())) {
      EXPECT_FALSE(wanted->dump);
    }
  }
}

TEST(ReportModeWait, TheParentWatchSendsACleanEndOnceTheParentIsGone) {
  auto channel = app::make_channel<ModeEvent>();
  pid_t child = ::fork();
  if (child == 0)
    ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const auto start = std::chrono::steady_clock::now();
  watch_parent(std::uint32_t(child), std::move(channel.first), {10ms, 20ms});
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
  auto event = channel.second.try_receive();
  ASSERT_TRUE(event);
  auto* gone = std::get_if<crash::ClientGone>(&*event);
  ASSERT_TRUE(gone);
  EXPECT_TRUE(gone->closing);
  EXPECT_FALSE(gone->context.session);
}

// The dump server and the watch of the program are workers: unnamed, with
// the workers' stack.
TEST(ReportModeWait, TheMonitorsThreadsAreWorkers) {
  test::TempDir dir;
  // The program watched: waits until the test ends it.
  struct Watched {
    pid_t pid = ::fork();
    ~Watched() {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } parent;
  if (parent.pid == 0)
    while (true)
      ::pause();
  crash::MonitorOptions options;
  options.socket = dir.path() / "tov-crash-1.sock";
  options.data_dir = dir.path();
  options.parent = parent.pid;
  auto channel = app::make_channel<ModeEvent>();
  test::keep_worker_stacks_ready();
  const auto before = test::thread_ids();
  ASSERT_TRUE(start_monitor_threads(options, std::move(channel.first), std::uint32_t(parent.pid)));
  EXPECT_TRUE(test::wait_until([&] { return fs::exists(options.socket); }, 10s)) << "the server listens";
  ASSERT_TRUE(test::wait_until([&] { return test::thread_ids().size() >= before.size() + 2; }, 10s));
  const auto threads = test::threads_since(before);
  EXPECT_EQ(threads.size(), 2u);
  for (const auto& thread : threads)
    EXPECT_TRUE(test::has_worker_stack(thread)) << "thread " << thread.id << ": " << thread.stack << " bytes";
}

TEST(ReportModeLanguage, WithoutAStoredChoiceTheEnvironmentsLanguage) {
  i18n::set_language(std::nullopt);
  EXPECT_EQ(i18n::current_language_code(), i18n::default_language_code());
  EXPECT_NE(i18n::current_language_code(), "fa");
}

class ReportModeWindow : public testing::Test {
protected:
  void SetUp() override {
    if (!xvfb_.display())
      GTEST_SKIP() << "Xvfb did not start";
  }

  test::RunningProgram start_child(const std::string& mode) {
    auto options = test::crash_child_options(folders_);
    options.env.insert(options.env.end(), {{"DISPLAY", *xvfb_.display()},
                                           {"LIBGL_ALWAYS_SOFTWARE", "1"},
                                           {"TOV_OFFSCREEN", "1"},
                                           {"TOV_OFFSCREEN_AT", "0,0"}});
    return test::start_program({TOV_CRASH_CHILD, mode, folders_.data.path().string(), k_program.string()},
                               options);
  }
  std::string monitor_log() const { return test::read_file(folders_.data / "logs" / "monitor.log"); }
  bool log_says(std::string_view what, std::chrono::milliseconds limit = 30s) const {
    return test::wait_until([&] { return monitor_log().find(what) != std::string::npos; }, limit);
  }
  std::optional<std::string> window_titled(std::string_view title) const {
    const std::string tree = output_of(fmt::format("xwininfo -display {} -root -tree", *xvfb_.display()));
    std::smatch match;
    if (std::regex_search(tree, match, std::regex(fmt::format(R"((0x[0-9a-f]+) "{}")", title))))
      return match[1].str();
    return std::nullopt;
  }
  std::string property(const std::string& id, std::string_view name) const {
    return output_of(fmt::format("xprop -display {} -id {} {}", *xvfb_.display(), id, name));
  }
  void click(int x, int y) const {
    (void)output_of(fmt::format("DISPLAY={} xdotool mousemove {} {} click 1 2>&1", *xvfb_.display(), x, y));
  }
  // Clicks until `done`, a few seconds apart: the window's first frames may
  // come before its widgets are there, and clicks in quick succession read
  // as a button held down.
  template <class Done> bool click_until(int x, int y, Done&& done) const {
    for (int tries = 0; tries < 8; ++tries) {
      click(x, y);
      if (test::wait_until(done, 4s))
        return true;
    }
    return false;
  }
  // The window's pixels as the X server has them, kept as test output.
  void keep_screenshot(const std::string& id, const std::string& name) const {
    const auto picture = tov::test::window_picture(*xvfb_.display(), id);
    ASSERT_TRUE(picture);
    (void)tov::test::keep_picture(*picture, name);
  }

  test::CrashFolders folders_;
  test::Xvfb xvfb_;
};

TEST_F(ReportModeWindow, ACrashOpensTheReportWindowWhoseButtonsAct) {
  auto child = start_child("null");
  ASSERT_TRUE(test::wait_until([&] { return child.out_so_far().starts_with("ready "); }, 30s))
      << child.err_so_far();
  const pid_t monitor = std::atoi(child.out_so_far().c_str() + 6);
  ASSERT_GT(monitor, 0);
  auto crashed = child.wait_for(30s);
  ASSERT_TRUE(crashed);

  std::optional<std::string> id;
  ASSERT_TRUE(test::wait_until(
      [&] { return (id = window_titled("Kestrun Download Manager crash report")).has_value(); }, 30s))
      << monitor_log();
  EXPECT_NE(property(*id, "WM_CLASS").find("\"tolvane-crash\""), std::string::npos)
      << property(*id, "WM_CLASS");
  ASSERT_TRUE(log_says("window opened: crash-report"));
  ASSERT_TRUE(log_says("drawing with OpenGL"));
  // What draws, with the driver's own strings, and why.
  EXPECT_TRUE(std::regex_search(
      monitor_log(),
      std::regex(R"(drawing with OpenGL on [^\n]+ \([^\n]+\), \d+ ms after start \(the default here\))")))
      << monitor_log();
  EXPECT_NE(monitor_log().find("crash monitor: crash report"), std::string::npos);

  // The report job writes the report beside the dump.
  std::vector<fs::path> reports;
  ASSERT_TRUE(test::wait_until(
      [&] { return !(reports = test::files_in(folders_.data / "crashes", ".txt")).empty(); }, 30s));
  ASSERT_EQ(test::files_in(folders_.data / "crashes", ".dmp").size(), 1u);
  const auto report_size = fs::file_size(reports[0]);
  // A frame comes at least once a second: the report shows without input.
  std::this_thread::sleep_for(1500ms);
  keep_screenshot(*id, "crash_report_mode_window");

  // Copy report (192..302 x 500..525): the off-screen switch logs the length
  // of what the clipboard would have been given; it is the report's.
  const std::string copied = fmt::format("clipboard (off-screen, not copied): {} bytes", report_size);
  EXPECT_TRUE(click_until(247, 512, [&] { return monitor_log().find(copied) != std::string::npos; }))
      << monitor_log();
  // Send on GitHub (16..186): the form's address and the report's folder.
  EXPECT_TRUE(click_until(100, 512, [&] {
    return monitor_log().find("crash report sent to the browser (crash in tov::crash_child)") !=
           std::string::npos;
  })) << monitor_log();
  EXPECT_TRUE(log_says("open (off-screen, not opened):"));
  EXPECT_TRUE(log_says("folder (off-screen, not opened):"));
  keep_screenshot(*id, "crash_report_mode_sent");

  // Close (542..604) ends the window and the monitor with it.
  EXPECT_TRUE(click_until(573, 512, [&] { return process_gone(monitor); })) << monitor_log();
  EXPECT_FALSE(window_titled("Kestrun Download Manager crash report"));
  EXPECT_NE(monitor_log().find("crash report window closed"), std::string::npos);
}

// The window takes the user's settings as the program's start reads them: a
// list file that does not read gives way to its backup, and is left as it
// is (a frozen program still runs; its next start tells the user). Off-screen
// it takes no focus and no taskbar button, as the main window does.
TEST_F(ReportModeWindow, TheWindowTakesTheBackupsSettingsAndTheMainWindowsOptions) {
  const fs::path list = folders_.data / "downloads.json";
  const std::string broken = "not a list at all\n";
  test::write_file(list, broken);
  test::write_file(folders_.data / "downloads.json.bak",
                   R"({"next_id": 1, "items": [], "settings": {"interface_size": 125}, "queues": []})");
  auto child = start_child("null");
  ASSERT_TRUE(test::wait_until([&] { return child.out_so_far().starts_with("ready "); }, 30s))
      << child.err_so_far();
  const pid_t monitor = std::atoi(child.out_so_far().c_str() + 6);
  ASSERT_TRUE(child.wait_for(30s));
  std::optional<std::string> id;
  ASSERT_TRUE(test::wait_until(
      [&] { return (id = window_titled("Kestrun Download Manager crash report")).has_value(); }, 30s))
      << monitor_log();
  ASSERT_TRUE(log_says("window opened: crash-report"));
  const std::string geometry = output_of(fmt::format("xwininfo -display {} -id {}", *xvfb_.display(), *id));
  // 620 x 540 at 125 %.
  EXPECT_NE(geometry.find("Width: 775"), std::string::npos) << geometry;
  EXPECT_NE(geometry.find("Height: 675"), std::string::npos) << geometry;
  const std::string states = property(*id, "_NET_WM_STATE");
  EXPECT_NE(states.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << states;
  EXPECT_NE(property(*id, "_NET_WM_USER_TIME").find("= 0"), std::string::npos);
  std::this_thread::sleep_for(1500ms);
  keep_screenshot(*id, "crash_report_mode_backup_settings");
  ::kill(monitor, SIGKILL);
  // The program's files as they were: nothing set aside or copied.
  EXPECT_EQ(test::read_file(list), broken);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folders_.data.path()))
    if (entry.path().filename().string().starts_with("downloads.json"))
      names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"downloads.json", "downloads.json.bak"}));
}

// On a screen lower than the window, under a real window manager, the
// window is fitted so that its frame stays on the screen too: its title bar
// (to move it, to close it) is never above the screen's top.
TEST(ReportModeSmallScreen, TheFittedWindowKeepsItsFrameOnTheScreen) {
  test::Xvfb xvfb("800x500x24");
  if (!xvfb.display())
    GTEST_SKIP() << "Xvfb did not start";
  test::WindowManager manager(*xvfb.display());
  ASSERT_TRUE(manager.running());
  test::CrashFolders folders;
  auto options = test::crash_child_options(folders);
  options.env.insert(options.env.end(), {{"DISPLAY", *xvfb.display()},
                                         {"LIBGL_ALWAYS_SOFTWARE", "1"},
                                         {"TOV_OFFSCREEN", "1"},
                                         {"TOV_OFFSCREEN_AT", "0,0"}});
  auto child = test::start_program(
      {TOV_CRASH_CHILD, "null", folders.data.path().string(), k_program.string()}, options);
  ASSERT_TRUE(test::wait_until([&] { return child.out_so_far().starts_with("ready "); }, 30s))
      << child.err_so_far();
  const pid_t monitor = std::atoi(child.out_so_far().c_str() + 6);
  ASSERT_TRUE(child.wait_for(30s));
  const std::string monitor_log = (folders.data / "logs" / "monitor.log").string();
  ASSERT_TRUE(test::wait_until(
      [&] { return test::read_file(monitor_log).find("window opened: crash-report") != std::string::npos; },
      30s));
  std::string id;
  ASSERT_TRUE(test::wait_until(
      [&] {
        const std::string tree = output_of(fmt::format("xwininfo -display {} -root -tree", *xvfb.display()));
        std::smatch found;
        if (!std::regex_search(tree, found,
                               std::regex(R"((0x[0-9a-f]+) "Kestrun Download Manager crash report")")))
          return false;
        id = found[1].str();
        return true;
      },
      30s));
  // The fit is done in the first frames; the window manager answers after.
  std::this_thread::sleep_for(2s);
  const std::string info = output_of(fmt::format("xwininfo -display {} -id {}", *xvfb.display(), id));
  const std::string extents =
      output_of(fmt::format("xprop -display {} -id {} _NET_FRAME_EXTENTS", *xvfb.display(), id));
  auto number = [](const std::string& text, const std::string& label) {
    std::smatch m;
    return std::regex_search(text, m, std::regex(label + R"(:\s+(-?\d+))")) ? std::stoi(m[1].str()) : -1000;
  };
  std::smatch e;
  ASSERT_TRUE(std::regex_search(extents, e, std::regex(R"(= (\d+), (\d+), (\d+), (\d+))"))) << extents;
  const int top_frame = std::stoi(e[3].str()), bottom_frame = std::stoi(e[4].str());
  const int y = number(info, "Absolute upper-left Y"), height = number(info, "Height");
  EXPECT_GE(y - top_frame, 0) << info << extents;
  EXPECT_LE(y + height + bottom_frame, 500) << info << extents;
  // The whole screen, frame and all (a window partly off the screen has no
  // picture of its own).
  std::smatch root;
  const std::string screen = output_of(fmt::format("xwininfo -display {} -root", *xvfb.display()));
  ASSERT_TRUE(std::regex_search(screen, root, std::regex(R"(Window id: (0x[0-9a-f]+))"))) << screen;
  const auto picture = tov::test::window_picture(*xvfb.display(), root[1].str());
  ASSERT_TRUE(picture);
  (void)tov::test::keep_picture(*picture, "crash_report_mode_small_screen");
  ::kill(monitor, SIGKILL);
}

// Processor time the process has used so far, in clock ticks.
long cpu_ticks(pid_t pid) {
  const std::string stat = test::read_file(fmt::format("/proc/{}/stat", pid));
  const auto end = stat.rfind(") ");
  if (end == std::string::npos)
    return -1;
  std::istringstream fields(stat.substr(end + 2));
  std::string field;
  long utime = 0, stime = 0;
  // After the name: state is field 3, utime 14, stime 15.
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14)
      utime = std::stol(field);
    if (number == 15)
      stime = std::stol(field);
  }
  return utime + stime;
}

// Once the report is shown, the open window waits for events and draws
// again once a second: over a few seconds the monitor uses a few hundredths
// of a core (more on a loaded machine), where a window drawing without
// pause takes most of one.
TEST_F(ReportModeWindow, AnOpenReportWindowWaitsWithoutWorking) {
  auto child = start_child("null");
  ASSERT_TRUE(test::wait_until([&] { return child.out_so_far().starts_with("ready "); }, 30s))
      << child.err_so_far();
  const pid_t monitor = std::atoi(child.out_so_far().c_str() + 6);
  ASSERT_GT(monitor, 0);
  ASSERT_TRUE(child.wait_for(30s));
  ASSERT_TRUE(test::wait_until(
      [&] { return window_titled("Kestrun Download Manager crash report").has_value(); }, 30s))
      << monitor_log();
  ASSERT_TRUE(
      test::wait_until([&] { return !test::files_in(folders_.data / "crashes", ".txt").empty(); }, 30s));
  // The report reaches the window within a frame or two.
  const auto settle = std::chrono::steady_clock::now() + 1s;
  (void)test::wait_until([&] { return std::chrono::steady_clock::now() >= settle; }, 2s);

  const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
  const long before = cpu_ticks(monitor);
  const auto start = std::chrono::steady_clock::now();
  // NOTE: a span of time is what is measured here: the window is idle for it.
  (void)test::wait_until([&] { return std::chrono::steady_clock::now() - start >= 3s; }, 4s);
  const long used = cpu_ticks(monitor) - before;
  ::kill(monitor, SIGKILL);
  ASSERT_GE(before, 0);
  // Under a fifth of one core over the 3 s.
  EXPECT_LT(used, ticks_per_second * 3 / 5) << used << " ticks in 3 s";
}

TEST_F(ReportModeWindow, AProgramKilledAfterItIntroducedItselfLeavesAnEndReportAndNoWindow) {
  auto child = start_child("quiet");
  ASSERT_TRUE(test::wait_until([&] { return child.out_so_far().starts_with("ready "); }, 30s))
      << child.err_so_far();
  const pid_t monitor = std::atoi(child.out_so_far().c_str() + 6);
  ASSERT_TRUE(log_says("crash monitor (process"));
  ::kill(child.pid(), SIGKILL);
  ASSERT_TRUE(child.wait_for(30s));
  ASSERT_TRUE(log_says("TOV ended unexpectedly: "));
  EXPECT_EQ(test::files_in(folders_.data / "crashes", ".txt").size(), 1u);
  EXPECT_TRUE(test::wait_until([&] { return process_gone(monitor); }, 30s));
  EXPECT_FALSE(window_titled("Kestrun Download Manager crash report"));
  EXPECT_EQ(monitor_log().find("window opened"), std::string::npos);
}

} // namespace
} // namespace tov::crashui
