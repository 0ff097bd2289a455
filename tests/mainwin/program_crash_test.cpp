// The window program under its real crash monitor (a second copy of
// `tolvane`), on a private X server: crash tests asked for over the
// automation channel leave a dump and a report that the monitor's report
// window shows, a dead or stuck monitor never keeps a crash from ending the
// program, and the next start tells what happened in a notice, once.

#include <csignal>
#include <fstream>
#include <regex>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "ipc/client.hpp"
#include "ipc/envelope.hpp"
#include "mainwin/main_window_program.hpp"
#include "support/latch.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view k_report_title = "Kestrun Download Manager crash report";
constexpr std::string_view k_no_report = "no crash report could be written";
// How the notices of the last run begin: with a report, or without one.
constexpr std::string_view k_last_run[] = {"Last time Tolvane",
                                           "Tolvane closed because of an error last time"};
// The user the program runs as, as far as its reports can tell: a report
// never names it.
constexpr std::string_view k_user = "crashtester";
// The sanitizers' own fatal-signal handlers stay out of the way of the
// program's crash handler.
constexpr std::string_view k_asan_options =
    "handle_segv=0:handle_abort=0:handle_sigbus=0:handle_sigill=0:handle_sigfpe=0:"
    "detect_stack_use_after_return=0:detect_leaks=0";

// Not ended: a process that ended but was not collected yet counts as ended.
bool running(pid_t pid) {
  std::string stat = tov::test::read_file(fmt::format("/proc/{}/stat", pid));
  auto state = stat.rfind(") ");
  return state != std::string::npos && state + 2 < stat.size() && stat[state + 2] != 'Z';
}

std::vector<fs::path> files_in(const fs::path& folder, const std::string& extension) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.path().extension() == extension)
      out.push_back(entry.path());
  std::sort(out.begin(), out.end());
  return out;
}

class ProgramCrash : public tov::test::MainWindowProgram {
protected:
  void SetUp() override {
    MainWindowProgram::SetUp();
    if (IsSkipped())
      return;
    ::chmod(runtime_.path().c_str(), 0700);
    fs::create_directories(home());
    write_list(tov::test::Look{"classic_light", "classic", false, false});
  }

  fs::path crashes() const { return data() / "crashes"; }
  fs::path home() const { return dir_.path() / "home" / std::string(k_user); }

  // The window program with crash tests allowed; its main window once it
  // has drawn.
  tov::test::RunningProgram start_window(std::vector<std::pair<std::string, std::string>> env = {}) {
    std::vector<std::pair<std::string, std::string>> all{{"ASAN_OPTIONS", std::string(k_asan_options)},
                                                         {"XDG_RUNTIME_DIR", runtime_.path().string()},
                                                         {"HOME", home().string()},
                                                         {"USER", std::string(k_user)},
                                                         {"TOV_LOG", "info"},
                                                         {"TOV_CRASH_TEST", "1"}};
    all.insert(all.end(), env.begin(), env.end());
    auto program = start(std::move(all));
    main_ = wait_for_main();
    EXPECT_TRUE(main_) << program.err_so_far() << log();
    return program;
  }

  static void stop(tov::test::RunningProgram& program) {
    ::kill(program.pid(), SIGTERM);
    auto run = program.wait_for(30s);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->code, 0) << run->err;
  }

  // What a start without a monitor tells of the last run (its notice,
  // kept as a picture under `picture`), then a normal stop. Empty: nothing.
  std::string told_at_start(const std::string& picture) {
    fs::remove_all(data() / "logs");
    auto program = start_window({{"TOV_CRASH_MONITOR", "off"}});
    const std::string text = log();
    std::string told;
    for (std::string_view opening : k_last_run)
      if (auto at = text.find(opening); at != std::string::npos && told.empty())
        told = text.substr(at, text.find('\n', at) - at);
    if (!told.empty()) {
      // The notice is a window of its own, beside the main window and
      // under the same title.
      std::vector<std::string> shown;
      EXPECT_TRUE(tov::test::wait_until(
          [&] {
            shown.clear();
            for (const auto& window : titled_windows())
              if (window.viewable && window.title == tov::test::k_main_title)
                shown.push_back(window.id);
            return shown.size() == 2;
          },
          30s))
          << "no notice window";
      if (shown.size() == 2) {
        // The notice is the smaller of the two.
        auto first = settled(shown[0]);
        auto second = settled(shown[1]);
        keep(first.width * first.height < second.width * second.height ? first : second, picture);
      }
    }
    stop(program);
    return told;
  }

  // Each case starts afresh: no reports, no log of earlier runs.
  void clear() {
    fs::remove_all(crashes());
    fs::remove_all(data() / "logs");
  }

  // The monitor of the run now going, from the run's log (cleared before).
  pid_t monitor_pid() const {
    static const std::regex listening(R"(crash monitor (\d+) listening)");
    pid_t pid = 0;
    tov::test::wait_until(
        [&] {
          const std::string text = log();
          for (std::sregex_iterator at(text.begin(), text.end(), listening), end; at != end; ++at)
            pid = std::stoi((*at)[1].str());
          return pid != 0;
        },
        30s);
    return pid;
  }

  void crash_test(std::string_view kind) const {
    tov::ipc::Envelope request;
    request.show = fmt::format("crash-test:{}", kind);
    // The program may end before it answers.
    (void)tov::ipc::send_request(data() / "ipc.json", request);
  }

  tov::test::TempDir runtime_; // stands for $XDG_RUNTIME_DIR
  std::optional<std::string> main_;
};

struct ProgramCrashCase {
  const char* test;      // the crash test asked for
  int signal;            // the one that ends the program
  const char* dump_kind; // in the dump's name
  const char* in_report; // a line of the report
  const char* signature; // the report's signature line
};

TEST_F(ProgramCrash, ACrashLeavesADumpAndAReportThatTheNextStartTellsOfOnce) {
  const ProgramCrashCase cases[] = {
      {"crash", SIGSEGV, "crash", "Signature: crash in ", "Signature: crash in tov::app\n"},
      {"abort", SIGABRT, "crash", "Signature: crash in ", "Signature: crash in tov::app\n"},
      // The code that panicked, not the panic path.
      {"panic", SIGABRT, "panic", "crash test: a panic on purpose", "Signature: panic in tov::app\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.test);
    clear();
    auto program = start_window();
    ASSERT_TRUE(main_);
    pid_t monitor = monitor_pid();
    ASSERT_GT(monitor, 0) << log();
    crash_test(c.test);
    auto run = program.wait_for(60s);
    ASSERT_TRUE(run) << "the crash did not end the program";
    EXPECT_EQ(run->signal, c.signal) << run->err;

    auto dumps = files_in(crashes(), ".dmp");
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_TRUE(dumps[0].stem().string().ends_with(std::string("-") + c.dump_kind)) << dumps[0];
    auto report_path = fs::path(dumps[0]).replace_extension("txt");
    // The monitor shows the report in its window, which writes it beside
    // the dump; the user reads it and closes the window.
    auto window = wait_window(k_report_title);
    ASSERT_TRUE(window) << "no report window";
    ASSERT_TRUE(tov::test::wait_until([&] { return fs::exists(report_path); }, 60s)) << "no report";
    keep(settled(*window), fmt::format("program_crash_{}_report_window", c.test));
    // Close (542..604 x 500..525); a click that reaches the window before
    // its buttons are there is given again.
    for (int tries = 0; tries < 3 && viewable(k_report_title); ++tries) {
      click(*window, 573, 512);
      (void)tov::test::wait_until([&] { return !viewable(k_report_title); }, 10s);
    }
    EXPECT_TRUE(tov::test::wait_until([&] { return !running(monitor); }, 30s)) << "the monitor stayed";
    auto report = tov::test::read_file(report_path);
    for (std::string part :
         {std::string("---- Tolvane crash report ----\n"), std::string(c.in_report), std::string(c.signature),
          fmt::format("Dump: {}\n", dumps[0].filename().string()),
          std::string("\n       at src/app/core/requests/show_window.cpp:"), // the place
          std::string("-- Modules --\n")})
      EXPECT_NE(report.find(part), std::string::npos) << part << "\n" << report;
    EXPECT_EQ(report.find(k_user), std::string::npos) << report;

    std::string told = told_at_start(fmt::format("program_crash_{}_next_start", c.test));
    EXPECT_TRUE(told.starts_with("Last time Tolvane closed because of an error (")) << told;
    EXPECT_NE(told.find(report_path.string()), std::string::npos) << told;
    EXPECT_EQ(told_at_start(fmt::format("program_crash_{}_second_start", c.test)), "") << "told twice";
  }
}

TEST_F(ProgramCrash, HowARunEndsDecidesWhatTheNextStartSays) {
  struct EndCase {
    const char* name;
    int signal;             // sent to the program
    const char* next_start; // what the next start says; empty: nothing
  };
  const EndCase cases[] = {
      {"stopped", SIGTERM, ""},
      {"killed", SIGKILL, "Last time Tolvane ended unexpectedly ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    auto program = start_window();
    ASSERT_TRUE(main_);
    pid_t monitor = monitor_pid();
    ASSERT_GT(monitor, 0) << log();
    ::kill(program.pid(), c.signal);
    ASSERT_TRUE(program.wait_for(30s));
    // The monitor ends with its program, either way, and shows no window.
    ASSERT_TRUE(tov::test::wait_until([&] { return !running(monitor); }, 60s)) << "the monitor stayed";
    EXPECT_FALSE(window_titled(k_report_title));
    EXPECT_TRUE(files_in(crashes(), ".dmp").empty());
    EXPECT_EQ(files_in(crashes(), ".txt").size(), std::string_view(c.next_start).empty() ? 0u : 1u);
    std::string told = told_at_start(fmt::format("program_crash_{}_next_start", c.name));
    if (std::string_view(c.next_start).empty())
      EXPECT_EQ(told, "");
    else
      EXPECT_TRUE(told.starts_with(c.next_start)) << told;
  }
}

TEST_F(ProgramCrash, ADeadOrStuckMonitorStillLetsACrashEndTheProgram) {
  struct MonitorCase {
    const char* name;
    int signal;       // what the test does to the monitor first; 0: there is none
    const char* test; // the crash test then asked for
    int ends_with;    // the signal that ends the program
  };
  const MonitorCase cases[] = {{"killed", SIGKILL, "crash", SIGSEGV},
                               {"stuck", SIGSTOP, "crash", SIGSEGV},
                               {"stuck_at_a_panic", SIGSTOP, "panic", SIGABRT},
                               {"switched_off", 0, "crash", SIGSEGV}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    auto program = c.signal ? start_window() : start_window({{"TOV_CRASH_MONITOR", "off"}});
    ASSERT_TRUE(main_);
    pid_t monitor = 0;
    if (c.signal) {
      monitor = monitor_pid();
      ASSERT_GT(monitor, 0) << log();
      ::kill(monitor, c.signal);
    }
    crash_test(c.test);
    // Ended within the handler's bounded wait, not held by the monitor.
    auto run = program.wait_for(60s);
    if (monitor) {
      ::kill(monitor, SIGKILL);
      EXPECT_TRUE(tov::test::wait_until([&] { return !running(monitor); }, 30s));
    }
    ASSERT_TRUE(run) << "the crash did not end the program";
    EXPECT_EQ(run->signal, c.ends_with) << run->err;
    EXPECT_TRUE(files_in(crashes(), ".dmp").empty());
    std::string told = told_at_start(fmt::format("program_crash_monitor_{}_next_start", c.name));
    if (c.signal)
      EXPECT_NE(told.find(k_no_report), std::string::npos) << told;
    else // Nobody handled the signal: there is nothing to tell.
      EXPECT_EQ(told, "");
  }
}

} // namespace
