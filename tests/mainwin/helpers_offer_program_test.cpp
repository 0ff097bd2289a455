// The real `tolvane` on a private X server, started fresh with neither
// video helper on its path: the helpers offer opens, Return starts the
// installs against a release server that refuses every connection, and the
// window shows the failure. Every text stays whole and clear of the meter,
// at 100 % and 150 %.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mainwin/main_window_program.hpp"
#include "support/program.hpp"
#include "support/window_manager.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class HelpersOfferProgram : public tov::test::MainWindowProgram, public testing::WithParamInterface<int> {
protected:
  void SetUp() override {
#ifndef TOV_TOOLS_FAKES
    GTEST_SKIP() << "built without TOV_TOOLS_FAKES: the helper releases cannot be pointed at a local server";
#endif
    tov::test::MainWindowProgram::SetUp();
  }
};

INSTANTIATE_TEST_SUITE_P(Sizes, HelpersOfferProgram, testing::Values(100, 150),
                         [](const testing::TestParamInfo<int>& info) {
                           return fmt::format("at_{}", info.param);
                         });

TEST_P(HelpersOfferProgram, AFailedInstallShowsItsWholeReasonBelowTheRows) {
  tov::test::WindowManager manager(*xvfb_.display());
  ASSERT_TRUE(manager.running());
  tov::store::ListFile list = fixture_list({"", "classic", false, false});
  list.items.clear();
  list.settings.update_check = false;
  list.settings.interface_size = static_cast<std::uint16_t>(GetParam());
  write_list(list);
  // A path with neither yt-dlp nor ffmpeg on it: the offer is due.
  const fs::path bin = dir_.path() / "bin";
  fs::create_directories(bin);
  const fs::path audit = dir_.path() / "fit-audit.txt";
  // Nothing listens on port 1: every install fails with the connection's reason.
  auto program = start({{"PATH", bin.string()},
                        {"TOV_TOOLS_FAKE_BASE", "http://127.0.0.1:1/"},
                        {"TOV_FIT_AUDIT", audit.string()}});
  ASSERT_TRUE(wait_for_main()) << program.err_so_far() << log();
  const auto window = wait_window("Get ready for video downloads");
  ASSERT_TRUE(window) << log();
  keep(settled(*window), fmt::format("helpers_offer_asked_{}", GetParam()));
  // "Yes, download them" has the focus.
  keys(*window, "Return");
  // A refused connection fails at once; the window then grows and settles.
  std::this_thread::sleep_for(6s);
  keep(settled(*window), fmt::format("helpers_offer_failed_{}", GetParam()));
  std::ostringstream about_it;
  std::ifstream lines(audit);
  for (std::string line; std::getline(lines, line);)
    if (line.find("could not be downloaded") != std::string::npos || line.find("100 MB") != std::string::npos)
      about_it << line << "\n";
  EXPECT_EQ(about_it.str(), "") << "a text of the offer was cut or painted over the meter";
  EXPECT_FALSE(program.wait_for(100ms)) << "the program runs on";
  ask_to_close(*window);
  EXPECT_TRUE(gone("Get ready for video downloads"));
}

} // namespace
