// The real window program ended by a signal, as a session's end (SIGTERM)
// or Ctrl-C (SIGINT) ends it: it closes as its Exit does, with the list
// saved and its crash monitor told, so the next start reports no crash. It
// is started with `--data`, which names the folder of every step: the list,
// the log and the crash monitor's reports.
#include <csignal>
#include <regex>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mainwin/main_window_program.hpp"
#include "support/latch.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Not ended: a process that ended but was not collected yet counts as ended.
bool running(pid_t pid) {
  std::string stat = tov::test::read_file(fmt::format("/proc/{}/stat", pid));
  auto state = stat.rfind(") ");
  return state != std::string::npos && state + 2 < stat.size() && stat[state + 2] != 'Z';
}

class StopSignalProgram : public tov::test::MainWindowProgram {
protected:
  // Started with `--data` while the variable names another folder.
  tov::test::RunningProgram start_on_data() const {
    return start({{"TOV_DATA_DIR", other().string()}}, {"--data", data().string()});
  }
  fs::path other() const { return dir_.path() / "other"; }

  // The crash monitor of the run now going, from its log (cleared before).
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
};

TEST_F(StopSignalProgram, EndsCleanlyWithTheListSavedAndNoCrashToldNextTime) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    fs::remove_all(data());
    auto program = start_on_data();
    auto main = wait_for_main();
    ASSERT_TRUE(main) << program.err_so_far();
    const pid_t monitor = monitor_pid();
    ASSERT_GT(monitor, 0) << log();
    ::kill(program.pid(), signal);
    auto run = program.wait_for(30s);
    ASSERT_TRUE(run) << "the program did not end";
    EXPECT_EQ(run->code, 0) << run->err;
    EXPECT_TRUE(tov::store::parse_list_file(tov::test::read_file(data() / "downloads.json")));
    // The monitor, told of the close, ends without a report.
    ASSERT_TRUE(tov::test::wait_until([&] { return !running(monitor); }, 30s)) << "the monitor stayed";
    EXPECT_FALSE(fs::exists(data() / "crashes") && !fs::is_empty(data() / "crashes"));
    EXPECT_FALSE(fs::exists(other()));

    fs::remove_all(data() / "logs");
    auto again = start_on_data();
    auto second = wait_for_main();
    ASSERT_TRUE(second) << again.err_so_far();
    EXPECT_EQ(log().find("Last time Tolvane"), std::string::npos) << log();
    EXPECT_TRUE(close(again, *second));
    EXPECT_FALSE(fs::exists(other()));
  }
}

} // namespace
