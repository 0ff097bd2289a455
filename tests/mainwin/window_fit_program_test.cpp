// The real `tolvane` fitting its main window to the screen at its first
// frame: a test screen smaller than the window shrinks it to the screen less
// the frame's margins, a larger one or a value that does not read leaves it
// as made (the private X server's monitor, 1280 x 800, holds it); the list
// is saved whole either way.
#include <regex>

#include <gtest/gtest.h>

#include "mainwin/main_window_program.hpp"
#include "support/command_output.hpp"
#include "support/latch.hpp"

namespace {

using namespace std::chrono_literals;
using tov::test::Look;
using tov::test::MainWindowProgram;

class WindowFitProgram : public MainWindowProgram {
protected:
  // The window's inner size as the X server has it.
  std::optional<std::pair<int, int>> size_of(const std::string& id) const {
    const std::string info =
        tov::test::output_of(fmt::format("xwininfo -display {} -id {}", *xvfb_.display(), id));
    std::smatch w, h;
    static const std::regex width(R"(Width: (\d+))"), height(R"(Height: (\d+))");
    if (!std::regex_search(info, w, width) || !std::regex_search(info, h, height))
      return std::nullopt;
    return std::pair{std::stoi(w[1].str()), std::stoi(h[1].str())};
  }
};

TEST_F(WindowFitProgram, TheTestScreenStandsInForTheMonitor) {
  struct Case {
    const char* name;
    const char* screen;
    std::pair<int, int> want;
  } cases[] = {
      // 900 - 16 across; 600 - 40 (the test screen's own) - 40 down.
      {"smaller than the window", "900x600", {884, 520}},
      {"larger than the window", "2560x1440", {1100, 720}},
      {"a capital X reads as no test screen", "900X600", {1100, 720}},
      // The room is never counted below 120 by 120; the window never
      // grows past it for its least size.
      {"tiny", "100x100", {120, 120}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_list(Look{"", "oressa", true, false});
    std::filesystem::remove(data() / "logs" / "tov.log");
    auto program = start({{"TOV_TEST_SCREEN", c.screen}});
    auto id = wait_for_main();
    ASSERT_TRUE(id) << program.err_so_far() << log();
    std::optional<std::pair<int, int>> size;
    EXPECT_TRUE(tov::test::wait_until(
        [&] {
          size = size_of(*id);
          return size == c.want;
        },
        10s))
        << (size ? fmt::format("{} x {}", size->first, size->second) : std::string("no size"));
    keep(settled(*id), std::string("main_window_fitted_") + c.screen);
    auto saved = close(program, *id);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->items.size(), tov::test::fixture_items().size());
  }
}

} // namespace
