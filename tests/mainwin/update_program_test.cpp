// The real `tolvane` on a private X server against a fake release feed on
// 127.0.0.1: the check 5 seconds after start finds the newer release and
// opens the update window; Update now downloads it, checks it against the
// signed list and replaces a stand-in program folder, then starts the new
// program and ends; a failure halfway through the swap leaves the old
// folder whole and the program running with the failure shown, its whole
// reason wrapped in the window.
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/update_feed.hpp"
#include "mainwin/main_window_program.hpp"
#include "support/latch.hpp"
#include "support/program.hpp"
#include "support/window_manager.hpp"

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

// A failed check or install tells its whole reason: the sentence is wrapped
// in the window, never cut, at 100 % and 150 %.
class UpdateFailureProgram : public UpdateProgram, public testing::WithParamInterface<int> {};

INSTANTIATE_TEST_SUITE_P(Sizes, UpdateFailureProgram, testing::Values(100, 150),
                         [](const testing::TestParamInfo<int>& info) {
                           return fmt::format("at_{}", info.param);
                         });

TEST_P(UpdateFailureProgram, AFailedInstallShowsItsWholeReason) {
  tov::test::WindowManager manager(*xvfb_.display());
  ASSERT_TRUE(manager.running());
  // The checksum list is signed by another key: refused before any download.
  tov::app::test::Published release;
  release.archive = read_file(dir_.path() / "release.zip");
  release.by_impostor = true;
  feed_.publish(release);
  tov::store::ListFile list = fixture_list({"", "classic", false, false});
  list.items.clear();
  list.settings.interface_size = static_cast<std::uint16_t>(GetParam());
  write_list(list);
  const fs::path audit = dir_.path() / "fit-audit.txt";
  auto env = feed_.env();
  env.emplace_back("TOV_TEST_UPDATE_PROGRAM", (folder_ / "tolvane").string());
  env.emplace_back("TOV_FIT_AUDIT", audit.string());
  auto program = start(env);
  ASSERT_TRUE(wait_for_main()) << program.err_so_far() << log();
  const auto window = wait_window("Check for updates");
  ASSERT_TRUE(window) << log();
  keys(*window, "Return");
  ASSERT_TRUE(tov::test::wait_until(
      [&] { return log().find("update not installed: the release's checksum list") != std::string::npos; },
      30s))
      << log();
  // The window grows to the sentence's lines and settles.
  std::this_thread::sleep_for(500ms);
  keep(settled(*window), fmt::format("update_program_refused_list_{}", GetParam()));
  std::ostringstream about_it;
  std::ifstream lines(audit);
  for (std::string line; std::getline(lines, line);)
    if (line.find("couldn't be installed") != std::string::npos ||
        line.find("publisher's key") != std::string::npos)
      about_it << line << "\n";
  EXPECT_EQ(about_it.str(), "") << "the failure's sentence was cut or painted over another text";
  EXPECT_FALSE(program.wait_for(100ms)) << "the program runs on";
  ask_to_close(*window);
  EXPECT_TRUE(gone("Check for updates"));
}

TEST_P(UpdateFailureProgram, AFailedCheckShowsItsWholeReason) {
  tov::test::WindowManager manager(*xvfb_.display());
  ASSERT_TRUE(manager.running());
  tov::store::ListFile list = fixture_list({"", "classic", false, false});
  list.items.clear();
  list.settings.interface_size = static_cast<std::uint16_t>(GetParam());
  write_list(list);
  const fs::path audit = dir_.path() / "fit-audit.txt";
  // Nothing listens on port 1: the check fails with the connection's reason.
  auto env = feed_.env();
  for (auto& [name, value] : env)
    if (name == "TOV_UPDATE_FEED")
      value = "http://127.0.0.1:1/latest";
  env.emplace_back("TOV_FIT_AUDIT", audit.string());
  auto program = start(env);
  ASSERT_TRUE(wait_for_main()) << program.err_so_far() << log();
  // What Help > Check for updates runs.
  const auto shown = tov::test::run_program({tov::test::k_main_program.string(), "--show", "updates"},
                                            tov::test::with_env({{"DISPLAY", *xvfb_.display()},
                                                                 {"TOV_DATA_DIR", data().string()},
                                                                 {"ASAN_OPTIONS", "detect_leaks=0"}}),
                                            20s);
  ASSERT_EQ(shown.code, 0) << shown.out << shown.err;
  const auto window = wait_window("Check for updates");
  ASSERT_TRUE(window) << log();
  // A refused connection fails the check at once; the window then grows.
  std::this_thread::sleep_for(2s);
  keep(settled(*window), fmt::format("update_program_check_failed_{}", GetParam()));
  std::ostringstream about_it;
  std::ifstream lines(audit);
  for (std::string line; std::getline(lines, line);)
    if (line.find("could not be checked") != std::string::npos)
      about_it << line << "\n";
  EXPECT_EQ(about_it.str(), "") << "the failure's sentence was cut or painted over another text";
  ask_to_close(*window);
  EXPECT_TRUE(gone("Check for updates"));
}

} // namespace
