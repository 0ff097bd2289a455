// The real `tolvane` under a window manager (openbox) on a private X
// server: a look that draws its own title bar takes the place of the
// system's frame, and going back to the system's frame puts the window
// where it was, round trip after round trip, instead of a title bar higher
// each time. The window is pictured in each state, the pictures kept as
// test output.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mainwin/main_window_program.hpp"
#include "support/latch.hpp"
#include "support/window_manager.hpp"

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;

class OwnFrameProgram : public tov::test::MainWindowProgram {
protected:
  // Where the window's content lies on the screen.
  std::pair<int, int> place(const std::string& id) const {
    Display* display = XOpenDisplay(xvfb_.display()->c_str());
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(display, std::stoul(id, nullptr, 16), DefaultRootWindow(display), 0, 0, &x, &y,
                          &child);
    XCloseDisplay(display);
    return {x, y};
  }
  // The look asked for from another program, as a desktop's menu would.
  void look(std::string_view theme) const {
    auto run =
        tov::test::run_program({tov::test::k_main_program.string(), "--show", fmt::format("theme:{}", theme)},
                               tov::test::with_env({{"DISPLAY", *xvfb_.display()},
                                                    {"TOV_DATA_DIR", data().string()},
                                                    {"ASAN_OPTIONS", "detect_leaks=0"}}),
                               20s);
    EXPECT_EQ(run.code, 0) << run.out << run.err;
  }
};

TEST_F(OwnFrameProgram, BackFromItsOwnTitleBarTheWindowIsWhereItWas) {
  tov::test::WindowManager manager(*xvfb_.display());
  ASSERT_TRUE(manager.running());
  // A place saved by an earlier run: the window opens there, by its frame's
  // corner.
  tov::store::ListFile list = fixture_list({"classic_light", "classic", false, false});
  list.settings.window = std::array<std::int32_t, 4>{100, 148, 930, 470};
  write_list(list);
  auto program = start();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  (void)settled(*main);
  const auto [x0, y0] = place(*main);
  keep(settled(*main), "own_frame_system_frame");
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    look("luna");
    // The content moves up into the frame's place.
    EXPECT_TRUE(tov::test::wait_until([&] { return place(*main).second < y0; }, 20s))
        << "the system's frame stayed: " << log();
    keep(settled(*main), fmt::format("own_frame_luna_{}", round));
    look("classic");
    EXPECT_TRUE(tov::test::wait_until(
        [&] {
          return place(*main) == std::pair{x0, y0};
        },
        20s))
        << "at " << place(*main).first << ", " << place(*main).second << " instead of " << x0 << ", " << y0;
    keep(settled(*main), fmt::format("own_frame_system_frame_again_{}", round));
  }
  (void)close(program, *main);
}

} // namespace
