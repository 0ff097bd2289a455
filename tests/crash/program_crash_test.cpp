// The whole program (`tolvane --headless`) under its real crash monitor:
// crash tests asked for over the automation channel leave a dump and a
// report, a dead or stuck monitor never keeps a crash from ending the
// program, and the next start says what happened.

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <regex>

#include "crash/issue_link.hpp"
#include "crash_child.hpp"
#include "ipc/client.hpp"
#include "ipc/envelope.hpp"
#include "support/latch.hpp"

namespace tov::crash {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path k_program = fs::path(TOV_BIN_DIR) / "tolvane";
constexpr std::string_view k_started = "The remote control";
constexpr std::string_view k_no_report = "no crash report could be written";

class ProgramCrash : public testing::Test {
protected:
  fs::path data() const { return folders_.data.path(); }
  fs::path crashes() const { return data() / "crashes"; }

  test::RunningProgram start(std::vector<std::pair<std::string, std::string>> env = {}) {
    auto options = test::crash_child_options(folders_);
    options.env.insert(options.env.end(), {{"TOV_REMOTE", "off"}, {"TOV_CRASH_TEST", "1"}});
    options.env.insert(options.env.end(), env.begin(), env.end());
    auto program = test::start_program({k_program.string(), "--headless", "--data", data().string(),
                                        "--downloads", (folders_.data / "downloads").string()},
                                       options);
    EXPECT_TRUE(
        test::wait_until([&] { return program.out_so_far().find(k_started) != std::string::npos; }, 30s))
        << program.err_so_far();
    return program;
  }

  // What a start says before it is ready, then a normal stop.
  std::string start_and_stop() {
    auto program = start({{"TOV_CRASH_MONITOR", "off"}});
    std::string said = program.out_so_far();
    stop(program);
    return said.substr(0, said.find(k_started));
  }

  static void stop(test::RunningProgram& program) {
    ::kill(program.pid(), SIGTERM);
    auto run = program.wait_for(30s);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->code, 0) << run->err;
  }

  // Each case starts afresh: no reports, no log of earlier runs.
  void clear() {
    fs::remove_all(crashes());
    fs::remove_all(data() / "logs");
  }

  // The monitor of the run now going, from the run's log (cleared before).
  pid_t monitor_pid() const {
    std::regex listening(R"(crash monitor (\d+) listening)");
    pid_t pid = 0;
    test::wait_until(
        [&] {
          std::string log = test::read_file(data() / "logs" / "tov.log");
          for (std::sregex_iterator at(log.begin(), log.end(), listening), end; at != end; ++at)
            pid = std::stoi((*at)[1].str());
          return pid != 0;
        },
        30s);
    return pid;
  }

  void crash_test(std::string_view kind) {
    ipc::Envelope request;
    request.show = fmt::format("crash-test:{}", kind);
    // The program may end before it answers.
    (void)ipc::send_request(data() / "ipc.json", request);
  }

  test::CrashFolders folders_;
};

// Not ended: a process that ended but was not collected yet counts as ended.
bool running(pid_t pid) {
  std::string stat = test::read_file(fmt::format("/proc/{}/stat", pid));
  auto state = stat.rfind(") ");
  return state != std::string::npos && state + 2 < stat.size() && stat[state + 2] != 'Z';
}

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
    auto program = start();
    pid_t monitor = monitor_pid();
    ASSERT_GT(monitor, 0);
    crash_test(c.test);
    auto run = program.wait_for(60s);
    ASSERT_TRUE(run) << "the crash did not end the program";
    EXPECT_EQ(run->signal, c.signal) << run->err;

    auto dumps = test::files_in(crashes(), ".dmp");
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_TRUE(dumps[0].stem().string().ends_with(std::string("-") + c.dump_kind)) << dumps[0];
    auto report_path = fs::path(dumps[0]).replace_extension("txt");
    ASSERT_TRUE(test::wait_until([&] { return !running(monitor); }, 60s)) << "the monitor stayed";
    auto report = test::read_file(report_path);
    for (std::string part :
         {std::string("---- Tolvane crash report ----\n"), std::string(c.in_report), std::string(c.signature),
          fmt::format("Dump: {}\n", dumps[0].filename().string()),
          std::string("\n       at src/app/core/requests/show_window.cpp:"), // the place
          std::string("-- Modules --\n")})
      EXPECT_NE(report.find(part), std::string::npos) << part << "\n" << report;
    EXPECT_EQ(report.find(test::crash_child_user), std::string::npos) << report;

    std::string said = start_and_stop();
    EXPECT_NE(said.find("Last time Tolvane closed because of an error ("), std::string::npos) << said;
    EXPECT_NE(said.find(report_path.string()), std::string::npos) << said;
    EXPECT_EQ(start_and_stop(), "") << "told twice";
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
      {"killed from outside", SIGKILL, "Last time Tolvane ended unexpectedly ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    auto program = start();
    pid_t monitor = monitor_pid();
    ASSERT_GT(monitor, 0);
    ::kill(program.pid(), c.signal);
    ASSERT_TRUE(program.wait_for(30s));
    // The monitor ends with its program, either way.
    ASSERT_TRUE(test::wait_until([&] { return !running(monitor); }, 60s)) << "the monitor stayed";
    EXPECT_TRUE(test::files_in(crashes(), ".dmp").empty());
    EXPECT_EQ(test::files_in(crashes(), ".txt").size(), std::string_view(c.next_start).empty() ? 0u : 1u);
    std::string said = start_and_stop();
    if (std::string_view(c.next_start).empty())
      EXPECT_EQ(said, "");
    else
      EXPECT_TRUE(said.starts_with(c.next_start)) << said;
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
                               {"stuck at a panic", SIGSTOP, "panic", SIGABRT},
                               {"switched off", 0, "crash", SIGSEGV}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    auto program = c.signal ? start() : start({{"TOV_CRASH_MONITOR", "off"}});
    pid_t monitor = 0;
    if (c.signal) {
      monitor = monitor_pid();
      ASSERT_GT(monitor, 0);
      ::kill(monitor, c.signal);
    }
    crash_test(c.test);
    // Ended within the handler's bounded wait, not held by the monitor.
    auto run = program.wait_for(60s);
    if (monitor)
      ::kill(monitor, SIGKILL);
    ASSERT_TRUE(run) << "the crash did not end the program";
    EXPECT_EQ(run->signal, c.ends_with) << run->err;
    EXPECT_TRUE(test::files_in(crashes(), ".dmp").empty());
    std::string said = start_and_stop();
    if (c.signal)
      EXPECT_NE(said.find(k_no_report), std::string::npos) << said;
    else // Nobody handled the signal: there is nothing to tell.
      EXPECT_EQ(said, "");
  }
}

} // namespace
} // namespace tov::crash
