// `tolvane --headless` as a whole program: its banner, its stop on a signal
// with the list saved, one instance per data folder, and its start-up
// refusals.
#include <csignal>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/store/list_file.hpp"
#include "support/latch.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tov::test::ProgramRun;

const fs::path k_main_program = fs::path(TOV_BIN_DIR) / "tolvane";
constexpr std::string_view k_banner = "The remote control is off (TOV_REMOTE=off).\n";

class HeadlessProgram : public testing::Test {
protected:
  fs::path data() const { return dir_.path() / "data"; }
  tov::test::RunningProgram start(std::vector<std::string> extra = {}) {
    std::vector<std::string> argv{k_main_program.string(), "--headless", "--data", data().string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return tov::test::start_program(argv);
  }
  static bool banner_shown(const tov::test::RunningProgram& program) {
    return tov::test::wait_until([&] { return program.out_so_far().find(k_banner) != std::string::npos; },
                                 10s);
  }

  tov::test::TempDir dir_;
};

TEST_F(HeadlessProgram, StopsOnEitherSignalWithTheListSaved) {
  for (int signal : {SIGTERM, SIGINT}) {
    auto program = start();
    ASSERT_TRUE(banner_shown(program)) << program.err_so_far();
    ::kill(program.pid(), signal);
    auto run = program.wait_for(10s);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->code, 0) << run->err;
    EXPECT_EQ(run->out, std::string(k_banner) + "Stopping: the list is saved.\n");
    EXPECT_TRUE(tov::store::parse_list_file(tov::test::read_file(data() / "downloads.json")));
  }
}

TEST_F(HeadlessProgram, ASecondInstanceOnTheSameFolderFails) {
  auto first = start();
  ASSERT_TRUE(banner_shown(first)) << first.err_so_far();
  auto second = start().wait_for(10s);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->code, 1);
  EXPECT_EQ(second->err,
            fmt::format("Another Kestrun Download Manager uses the data folder {}.\n", data().string()));
  ::kill(first.pid(), SIGTERM);
  auto run = first.wait_for(10s);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->code, 0);
}

TEST_F(HeadlessProgram, RefusesABadStart) {
  fs::create_directories(dir_.path());
  std::ofstream(dir_.path() / "file") << "x";
  struct Case {
    std::vector<std::string> extra;
    std::string err;
  };
  const Case cases[] = {
      {{"--port", " 0"}, "Not a port:  0\n"},
      {{"--port=70000"}, "Not a port: 70000\n"},
      {{"--port", "12a"}, "Not a port: 12a\n"},
      {{"--downloads", (dir_.path() / "file" / "sub").string()},
       fmt::format("The downloads folder {} can't be used: Not a directory\n",
                   (dir_.path() / "file" / "sub").string())},
  };
  for (const Case& c : cases) {
    auto run = start(c.extra).wait_for(10s);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->code, 1);
    EXPECT_EQ(run->err, c.err);
    EXPECT_EQ(run->out, "");
  }
}

} // namespace
