// The real `tolvane` on a private X server against a fake release feed on
// 127.0.0.1: the check 5 seconds after start finds the newer release and
// opens the update window; Update now downloads it, checks it against the
// signed list and replaces a stand-in program folder, then starts the new
// program and ends; a failure halfway through the swap leaves the old
// folder whole and the program running with the failure shown.
#include <sys/stat.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/update_feed.hpp"
#include "mainwin/main_window_program.hpp"
#include "support/latch.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tov::test::read_file;
using tov::test::write_file;

class UpdateProgram : public tov::test::MainWindowProgram {
protected:
  void SetUp() override {
#ifndef TOV_TOOLS_FAKES
    GTEST_SKIP() << "built without TOV_TOOLS_FAKES: the release feed cannot be pointed at a local server";
#endif
    tov::test::MainWindowProgram::SetUp();
    if (IsSkipped())
      return;
    ASSERT_TRUE(feed_.start()) << feed_.error_log();
    fs::create_directories(folder_);
    write_file(folder_ / "tolvane", tov::app::test::stand_in("0.5.2", record_));
    ::chmod((folder_ / "tolvane").c_str(), 0755);
    write_file(folder_ / "notes.txt", "the user's own file");
    const fs::path zip = dir_.path() / "release.zip";
    tov::app::test::make_zip(
        zip, {{"Tolvane/", ""}, {"Tolvane/tolvane", tov::app::test::stand_in("0.6.0", record_)}});
    tov::app::test::Published release;
    release.archive = read_file(zip);
    feed_.publish(release);
  }

  tov::test::RunningProgram start_updating() const {
    auto env = feed_.env();
    env.emplace_back("TOV_TEST_UPDATE_PROGRAM", (folder_ / "tolvane").string());
    return start(env);
  }

  tov::app::test::UpdateFeed feed_;
  fs::path folder_ = dir_.path() / "programs" / "Tolvane";
  fs::path record_ = dir_.path() / "started.txt";
};

TEST_F(UpdateProgram, FoundAtStartInstalledAndRestartedIntoTheNewVersion) {
  write_list({"", "classic", false, false});
  auto program = start_updating();
  ASSERT_TRUE(wait_for_main()) << program.err_so_far() << log();
  const auto window = wait_window("Check for updates");
  ASSERT_TRUE(window) << log();
  EXPECT_NE(log().find("update available: 0.6.0"), std::string::npos);
  keep(settled(*window), "update_program_found");
  keys(*window, "Return");
  const auto ended = program.wait_for(60s);
  ASSERT_TRUE(ended) << "the program did not end after installing\n" << log();
  EXPECT_EQ(ended->code, 0) << ended->err;
  EXPECT_TRUE(tov::test::wait_until([&] { return fs::exists(record_); }, 20s));
  EXPECT_EQ(read_file(record_), "0.6.0 /updated\n") << "the new program was started, the old one never";
  EXPECT_EQ(read_file(folder_ / "notes.txt"), "the user's own file");
  EXPECT_EQ(read_file(folder_.parent_path() / "Tolvane.old" / "tolvane"),
            tov::app::test::stand_in("0.5.2", record_));
  EXPECT_NE(log().find("update installed"), std::string::npos);
}

TEST_F(UpdateProgram, AFailureHalfwayLeavesTheOldFolderWholeAndTheProgramRunning) {
  // A pipe in the program folder cannot be copied into the new folder: the
  // swap stops while that folder is half built.
  ASSERT_EQ(::mkfifo((folder_ / "a-pipe").c_str(), 0600), 0);
  write_list({"", "classic", false, false});
  auto program = start_updating();
  ASSERT_TRUE(wait_for_main()) << program.err_so_far() << log();
  const auto window = wait_window("Check for updates");
  ASSERT_TRUE(window) << log();
  keys(*window, "Return");
  // The window shows the failure and offers the release page instead.
  EXPECT_TRUE(tov::test::wait_until(
      [&] { return log().find("update not installed: disk: ") != std::string::npos; }, 30s))
      << log();
  keep(settled(*window), "update_program_install_failed");
  EXPECT_FALSE(program.wait_for(100ms)) << "the program runs on";
  EXPECT_EQ(read_file(folder_ / "tolvane"), tov::app::test::stand_in("0.5.2", record_));
  EXPECT_EQ(read_file(folder_ / "notes.txt"), "the user's own file");
  EXPECT_FALSE(fs::exists(folder_.parent_path() / "Tolvane.new"));
  EXPECT_FALSE(fs::exists(folder_.parent_path() / "Tolvane.old"));
  EXPECT_FALSE(fs::exists(record_)) << "nothing was started";
  ask_to_close(*window);
  EXPECT_TRUE(gone("Check for updates"));
}

} // namespace
