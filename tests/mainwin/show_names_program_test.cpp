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
