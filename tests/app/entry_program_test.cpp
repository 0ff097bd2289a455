// The real main program's mode choice, run as a whole program.
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/program.hpp"

namespace {

namespace fs = std::filesystem;
using tov::test::ProgramRun;
using tov::test::run_program;

const fs::path k_main_program = fs::path(TOV_BIN_DIR) / "tolvane";

ProgramRun run_main(const std::vector<std::string>& args) {
  std::vector<std::string> argv{k_main_program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv);
}

// Window mode (no mode switch, or a command-line switch that is not one)
// without a display: an error line and code 1, and no window is waited for.
TEST(EntryProgram, WindowModeWithoutADisplayFailsWithAnError) {
  tov::test::TempDir dir;
  const std::vector<std::vector<std::string>> cases = {{}, {"--cli=12x"}, {"status", "--cli"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    std::vector<std::string> argv{k_main_program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    // Its own data folder, so no other test's program is handed the start.
    ProgramRun run =
        run_program(argv, tov::test::with_env({{"DISPLAY", ""}, {"TOV_DATA_DIR", dir.path().string()}}));
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Error: no display to open windows on\n");
  }
}

// Help is printed and nothing else happens: no window, no data folder, no
// log, wherever the data folder would be.
TEST(EntryProgram, HelpPrintsTheUsageAndTouchesNoFolder) {
  tov::test::TempDir dir;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"--data", (dir.path() / "given").string(), "--help"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    std::vector<std::string> argv{k_main_program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    ProgramRun run =
        run_program(argv, tov::test::with_env({{"DISPLAY", ""},
                                               {"HOME", (dir.path() / "home").string()},
                                               {"XDG_DATA_HOME", (dir.path() / "share").string()},
                                               {"TOV_DATA_DIR", (dir.path() / "data").string()}}));
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out.starts_with("Kestrun Download Manager ")) << run.out;
    EXPECT_NE(run.out.find("--data DIR"), std::string::npos) << run.out;
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

// `--data` names the window's data folder: its log goes there, not to the
// folder the variable names.
TEST(EntryProgram, WindowModeUsesTheDataFolderGiven) {
  tov::test::TempDir dir;
  const fs::path given = dir.path() / "given";
  const fs::path other = dir.path() / "other";
  for (const std::string& form : {std::string("--data"), std::string("--data=")}) {
    SCOPED_TRACE(form);
    fs::remove_all(given);
    std::vector<std::string> argv{k_main_program.string()};
    if (form == "--data")
      argv.insert(argv.end(), {"--data", given.string()});
    else
      argv.push_back("--data=" + given.string());
    ProgramRun run =
        run_program(argv, tov::test::with_env({{"DISPLAY", ""}, {"TOV_DATA_DIR", other.string()}}));
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "Error: no display to open windows on\n");
    EXPECT_TRUE(fs::exists(given / "logs" / "tov.log"));
    EXPECT_FALSE(fs::exists(other));
  }
}

TEST(EntryProgram, CommandLineModeWinsOverHeadless) {
  ProgramRun run = run_main({fmt::format("--cli={}", ::getpid()), "--headless"});
  EXPECT_EQ(run.err.find("headless mode is not in this build"), std::string::npos) << run.err;
}

// A command whose launcher id names no running process (typed by hand, or a
// launcher that ended first) is not watched: it runs as it would without one.
TEST(EntryProgram, AnEndedLauncherLeavesTheCommandUnwatched) {
  pid_t gone = ::fork();
  if (gone == 0)
    ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  ProgramRun unwatched = run_main({fmt::format("--cli={}", gone), "--help"});
  ProgramRun watched = run_main({fmt::format("--cli={}", ::getpid()), "--help"});
  ProgramRun bare = run_main({"--cli", "--help"});
  EXPECT_NE(watched.out + watched.err, "");
  EXPECT_EQ(unwatched.code, watched.code);
  EXPECT_EQ(unwatched.out, watched.out);
  EXPECT_EQ(unwatched.err, watched.err);
  EXPECT_EQ(bare.code, watched.code);
  EXPECT_EQ(bare.out, watched.out);
}

} // namespace
