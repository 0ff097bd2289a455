// The main window's own texts under the text-fit audit: the real program in
// the classic look, the downloads workspace and the design-system shell, at
// the size it opens at and at the smallest it can be made, at 100% and 150%
// interface size, with
// TOV_FIT_AUDIT on, left to right and right to left: no text of the window
// is painted over another, and none shortened beyond the table of allowed
// cuts (a list cell, a user's name, a line or button whose room the
// window's width sets, each whole under the pointer). Each look's picture is
// kept as test output beside the audit's lines.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mainwin/main_window_program.hpp"
#include "support/latch.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tov::test::Look;
using tov::test::MainWindowProgram;

struct FitCase {
  Look look;
  int width, height; // the window's size in points; 0: as it opens
  const char* language;
  int size = 100; // interface size, percent
};

std::string case_name(const FitCase& c) {
  std::string name(c.look.name);
  if (c.width > 0)
    name += fmt::format("_{}x{}", c.width, c.height);
  if (std::string_view(c.language) != "en")
    name += std::string("_") + c.language;
  if (c.size != 100)
    name += fmt::format("_{}", c.size);
  return name;
}

void PrintTo(const FitCase& c, std::ostream* out) {
  *out << case_name(c);
}

class MainWindowFit : public MainWindowProgram, public testing::WithParamInterface<FitCase> {};

TEST_P(MainWindowFit, NoTextIsPaintedOverAnotherOrCutBeyondTheAllowed) {
  const FitCase& c = GetParam();
  tov::store::ListFile fixture = fixture_list(c.look);
  fixture.settings.language = std::string(c.language);
  fixture.settings.interface_size = static_cast<std::uint16_t>(c.size);
  if (c.width > 0)
    fixture.settings.window = tov::settings::WindowPlacement{40, 40, c.width, c.height};
  write_list(fixture);
  const fs::path audit = dir_.path() / "fit-audit.txt";
  auto program = start({{"TOV_FIT_AUDIT", audit.string()},
                        {"TOV_TEST_CATALOGS", std::string(TOV_TESTS_DIR) + "/mainwin/catalogs"}});
  auto id = wait_for_main();
  ASSERT_TRUE(id) << program.err_so_far() << log();
  const std::string name = "main_window_fit_" + case_name(c);
  keep(settled(*id), name);
  // The settled window has painted every text it shows; the audit writes
  // each line once.
  std::string lines;
  {
    std::ifstream in(audit);
    std::ostringstream all;
    all << in.rdbuf();
    lines = all.str();
  }
  std::ofstream(fs::path(TOV_BUILD_DIR) / "test-output" / (name + "_audit.txt")) << lines;
  std::istringstream each(lines);
  std::string line, faults;
  while (std::getline(each, line)) {
    const bool overlap = line.find("\toverlap\t") != std::string::npos;
    const bool shortened = line.find("\tshortened\t") != std::string::npos;
    if (overlap || (shortened && line.find("\tallowed: ") == std::string::npos))
      faults += line + "\n";
  }
  EXPECT_EQ(faults, "") << "see " << name << "_audit.txt";
  ASSERT_TRUE(close(program, *id));
}

const FitCase k_cases[] = {
    {{"classic_light", "classic", false, false}, 0, 0, "en"},
    {{"workspace_light", "kestrun", true, false}, 0, 0, "en"},
    {{"shell_light", "oressa", true, false}, 0, 0, "en"},
    {{"shell_dark", "oressa", true, true}, 0, 0, "en"},
    {{"classic_light", "classic", false, false}, 600, 300, "en"},
    {{"workspace_light", "kestrun", true, false}, 600, 300, "en"},
    {{"shell_light", "oressa", true, false}, 600, 300, "en"},
    {{"classic_light", "classic", false, false}, 0, 0, "he"},
    {{"shell_light", "oressa", true, false}, 0, 0, "he"},
    {{"classic_light", "classic", false, false}, 0, 0, "en", 150},
    {{"workspace_light", "kestrun", true, false}, 0, 0, "en", 150},
    {{"shell_light", "oressa", true, false}, 0, 0, "en", 150},
};

INSTANTIATE_TEST_SUITE_P(Looks, MainWindowFit, testing::ValuesIn(k_cases),
                         [](const testing::TestParamInfo<FitCase>& info) { return case_name(info.param); });

} // namespace
