// The windows census: the real `tolvane` on a private X server with a
// window manager is handed each show name by a second start, as tests and
// demonstrations bring windows up, and each name counts when a native
// window it opened became viewable (or, for "minimized", when the main
// window was minimized). Each opened window is pictured and kept as test
// output, then closed with Escape before the next name.
#include <algorithm>
#include <cstdio>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mainwin/show_names_program.hpp"
#include "support/latch.hpp"
#include "support/private_bus.hpp"
#include "support/stand_in_logind.hpp"
#include "support/window_manager.hpp"

namespace {

using namespace std::chrono_literals;
using tov::test::ShowNamesProgram;

// The census in parts of eight names, each on a program of its own, so that
// a part takes seconds and one run again after a failure costs little; the
// names keep their order ("minimized" stays last).
constexpr std::size_t k_names_a_part = 8;

class ShowNamesCensus : public ShowNamesProgram, public testing::WithParamInterface<std::size_t> {};

TEST_P(ShowNamesCensus, EachNameOpensItsWindow) {
  const std::vector<std::string>& all = tov::test::census_names();
  const std::size_t first = GetParam() * k_names_a_part;
  ASSERT_LT(first, all.size());
  const std::vector<std::string> names(all.begin() + std::ptrdiff_t(first),
                                       all.begin() +
                                           std::ptrdiff_t(std::min(all.size(), first + k_names_a_part)));
  tov::test::WindowManager manager(*xvfb_.display());
  ASSERT_TRUE(manager.running());
  // The first download is a finished torrent, for "add-trackers".
  tov::store::ListFile fixture = fixture_list({"", "classic", false, false});
  fixture.items.front().torrent.emplace();
  fixture.items.front().torrent->hash = std::string(40, 'b');
  write_list(fixture);
  auto program = start();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();

  const std::vector<std::string> opened = open_each(names, *main, "show_names_");
  std::string list;
  for (const std::string& name : opened)
    list += (list.empty() ? "" : ", ") + name;
  std::printf("windows census, names %zu to %zu of %zu: %zu opened a window: %s\n", first + 1,
              first + names.size(), all.size(), opened.size(), list.c_str());
  EXPECT_EQ(opened, names);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, ShowNamesCensus,
    testing::Range<std::size_t>(0, (tov::test::census_names().size() + k_names_a_part - 1) / k_names_a_part));

} // namespace

namespace {

// The program ends cleanly when its main window closes while a question
// opened by a show name is still up: the question's window goes first.
TEST_F(ShowNamesProgram, ClosingTheMainWindowUnderAnOpenQuestionEndsCleanly) {
  write_list({"", "classic", false, false});
  auto program = start();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  show("existing-files");
  ASSERT_TRUE(tov::test::wait_until([&] { return viewable("Files already there"); }, 20s)) << log();
  keep(settled(*window_titled("Files already there")), "show_names_existing_files_at_close");
  auto saved = close(program, *main);
  EXPECT_TRUE(saved);
}

} // namespace

namespace {

// The questions opened by their names about sample subjects do only what
// the user chooses in them: the archive question, answered with a
// password, extracts nothing and the program goes on; "Turn off now" in the
// sample countdown closes it and asks the system nothing (a stand-in logind
// on a private bus would hear any call); the sample file's window, open
// when the program closes, leaves no download in the saved list.
TEST_F(ShowNamesProgram, TheSampleQuestionsChangeNothing) {
  tov::test::WindowManager manager(*xvfb_.display());
  ASSERT_TRUE(manager.running());
  tov::test::SessionBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start (scripts/setup installs dbus)";
  tov::test::StandInLogind logind(bus.address());
  ASSERT_TRUE(logind.owned());
  const tov::store::ListFile fixture = fixture_list({"", "classic", false, false});
  write_list(fixture);
  auto program = start({{"TOV_TEST_LOGIND_BUS", bus.address()}});
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();

  show("archive-password");
  auto password = wait_window("Archive password");
  ASSERT_TRUE(password) << log();
  type(*password, "secret");
  keep(settled(*password), "show_names_sample_archive_password_typed");
  keys(*password, "Return");
  EXPECT_TRUE(gone("Archive password")) << log();

  show("turn-off");
  auto countdown = wait_window("Kestrun Download Manager");
  ASSERT_TRUE(countdown) << log();
  keep(settled(*countdown), "show_names_sample_turn_off");
  click(*countdown, 139, 73); // "Turn off now"
  EXPECT_TRUE(gone("Kestrun Download Manager")) << log();
  EXPECT_TRUE(tov::test::wait_until(
      [&] { return log().find("the sample countdown ended: nothing was turned off") != std::string::npos; },
      20s))
      << log();
  EXPECT_EQ(log().find("asking the system to"), std::string::npos) << log();
  EXPECT_TRUE(logind.calls().empty());

  show("file-info");
  auto info = wait_window("Download File Info");
  ASSERT_TRUE(info) << log();
  keep(settled(*info), "show_names_sample_file_info");
  ASSERT_FALSE(program.wait_for(0ms)) << "the program ended" << program.err_so_far();
  auto saved = close(program, *main);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->items.size(), fixture.items.size());
  for (const tov::model::Item& item : saved->items)
    EXPECT_EQ(item.url.find("holiday-photos"), std::string::npos) << item.url;
  EXPECT_TRUE(logind.calls().empty());
}

} // namespace

namespace {

using namespace std::chrono_literals;
using tov::test::ShowNamesProgram;

// In a right-to-left language the folder the question asks about still
// reads from its leading "/" on, as the picture beside this test shows; the
// question closes with Escape and the folder is not made.
TEST_F(ShowNamesProgram, ARightToLeftQuestionShowsItsFolderFromTheRoot) {
  tov::test::WindowManager manager(*xvfb_.display());
  ASSERT_TRUE(manager.running());
  tov::store::ListFile fixture = fixture_list({"", "classic", false, false});
  fixture.settings.language = "he";
  // A folder of the same name on every machine, so that the picture is too.
  fixture.settings.category_dirs = {{"General", "/home/ann/Downloads"}};
  write_list(fixture);
  auto program = start({{"TOV_TEST_CATALOGS", std::string(TOV_TESTS_DIR) + "/mainwin/catalogs"}});
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  show("create-folder");
  const auto question = wait_window("Create folder");
  ASSERT_TRUE(question) << log();
  check(settled(*question), "create_folder_he");
  keys(*question, "Escape");
  EXPECT_TRUE(tov::test::wait_until([&] { return gone("Create folder"); }, 5s));
  EXPECT_FALSE(std::filesystem::exists("/home/ann/Downloads/Holiday photos"));
}

} // namespace
