// The text-fit audit over every window of the census: the real program runs
// with TOV_FIT_AUDIT in each look (classic and design, light and dark) at
// 100% and 150% interface size, and once right to left (in a catalog the
// tests bring, tests/mainwin/catalogs), the census opens each show name's window,
// and the lines the audit wrote while a window was up are that window's. A
// window passes when it painted no text out of its box, no two texts over
// each other, and no text shortened beyond the table of allowed cuts. Each
// window's picture and the run's whole list are kept as test output.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mainwin/fit_cases.hpp"
#include "mainwin/show_names_program.hpp"
#include "support/window_manager.hpp"

namespace {

namespace fs = std::filesystem;

using tov::test::FitCase;

class WindowsFit : public tov::test::ShowNamesProgram, public testing::WithParamInterface<FitCase> {};

TEST_P(WindowsFit, NoWindowPaintsATextCutOrOverAnother) {
  const FitCase& c = GetParam();
  tov::test::WindowManager manager(*xvfb_.display());
  ASSERT_TRUE(manager.running());
  tov::store::ListFile fixture = fixture_list(c.look);
  fixture.settings.interface_size = static_cast<std::uint16_t>(c.size);
  fixture.settings.language = std::string(c.language);
  // The first download is a finished torrent, for "add-trackers".
  fixture.items.front().torrent.emplace();
  fixture.items.front().torrent->hash = std::string(40, 'b');
  write_list(fixture);
  const fs::path list = dir_.path() / "fit-audit.txt";
  // The crash tests' names work: a frame held up for seconds brings up the
  // crash monitor's report window, whose texts the audit sees too (the
  // monitor is a copy of the program and writes to the same list).
  auto program = start({{"TOV_FIT_AUDIT", list.string()},
                        {"TOV_TEST_CATALOGS", std::string(TOV_TESTS_DIR) + "/mainwin/catalogs"},
                        {"TOV_CRASH_TEST", "1"}});
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();

  std::streamoff read = 0;
  std::ostringstream kept;
  // The main window's own texts are reported before the first name; its
  // layout is the main window's tests' to judge.
  for (const std::string& line : tov::test::audit_lines_since(list, read))
    kept << "main window\t" << line << "\n";
  std::ostringstream faults;
  const std::string prefix = "fit_" + tov::test::fit_case_name(c) + "_";
  // Every name's window, and the report of a frame that stopped for a
  // while, before the main window is minimized.
  std::vector<std::string> names = tov::test::census_names();
  names.insert(names.end() - 1, "crash-test:spin");
  const auto opened = open_each(names, *main, prefix, [&](const std::string& name) {
    for (const std::string& line : tov::test::audit_lines_since(list, read)) {
      kept << name << "\t" << line << "\n";
      if (tov::test::fit_fault(line))
        faults << name << "\t" << line << "\n";
    }
  });
  EXPECT_EQ(opened, names);
  const fs::path out = fs::path(TOV_BUILD_DIR) / "test-output" / (prefix + "audit.txt");
  fs::create_directories(out.parent_path());
  std::ofstream(out) << kept.str();
  EXPECT_EQ(faults.str(), "") << "the whole list: " << out;
}

INSTANTIATE_TEST_SUITE_P(Looks, WindowsFit, testing::ValuesIn(tov::test::k_fit_cases),
                         [](const testing::TestParamInfo<FitCase>& info) {
                           return tov::test::fit_case_name(info.param);
                         });

} // namespace
