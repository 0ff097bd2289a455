// The design look's welcome card at every interface size, under the
// text-fit audit: where its room beside "Add new download" is too narrow for
// the greeting on one line, the greeting breaks in two instead of being cut,
// and no text of the window is painted over another.
// Each size's picture is kept as test output beside the audit's lines.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mainwin/main_window_program.hpp"

namespace {

namespace fs = std::filesystem;
using tov::test::MainWindowProgram;

struct CardCase {
  int size;  // interface size, percent
  int width; // the window's, as saved
};

class WelcomeCard : public MainWindowProgram, public testing::WithParamInterface<CardCase> {};

TEST_P(WelcomeCard, TheGreetingIsWholeAtEverySize) {
  const auto [size, width] = GetParam();
  tov::store::ListFile list = fixture_list({"shell_light", "oressa", true, false});
  list.settings.interface_size = static_cast<std::uint16_t>(size);
  list.settings.window = tov::settings::WindowPlacement{20, 20, width, 760};
  write_list(list);
  const fs::path audit = dir_.path() / "fit-audit.txt";
  auto program = start({{"TOV_FIT_AUDIT", audit.string()}});
  auto id = wait_for_main();
  ASSERT_TRUE(id) << program.err_so_far() << log();
  const std::string name = fmt::format("welcome_card_{}_{}", size, width);
  keep(settled(*id), name);
  std::stringstream lines;
  lines << std::ifstream(audit).rdbuf();
  std::ofstream(fs::path(TOV_BUILD_DIR) / "test-output" / (name + "_audit.txt")) << lines.str();
  std::string line, cut;
  while (std::getline(lines, line))
    if (line.find("\tshortened\tHello! What shall we download?") != std::string::npos ||
        line.find("\toverlap\t") != std::string::npos)
      cut += line + "\n";
  EXPECT_EQ(cut, "") << "see " << name << "_audit.txt";
  ASSERT_TRUE(close(program, *id));
}

// Each size in the narrowest window that keeps the details pane beside the
// cards (860 points and a little) where the screen holds it, and in a
// narrower one; and in a window as wide as the screen.
INSTANTIATE_TEST_SUITE_P(Sizes, WelcomeCard,
                         testing::Values(CardCase{100, 880}, CardCase{100, 620}, CardCase{125, 1100},
                                         CardCase{125, 800}, CardCase{150, 1280}, CardCase{150, 960},
                                         CardCase{200, 1280}),
                         [](const testing::TestParamInfo<CardCase>& info) {
                           return fmt::format("at_{}_{}", info.param.size, info.param.width);
                         });

} // namespace
