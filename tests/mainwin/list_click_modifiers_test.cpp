// A Shift or Ctrl held round a click counts for that click however the
// display's events fall between frames: the key going down in one frame and
// the click and the key's release arriving together before the next (a
// quick hand on a busy program, or xdotool on a loaded machine).
#include <chrono>

#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "list_fixture.hpp"
#include "support/latch.hpp"
#include "support/x_viewport.hpp"

namespace tov::main_window::test {
namespace {

using namespace std::chrono_literals;

class ClickModifiers : public ListWindow {
protected:
  void SetUp() override {
    ListWindow::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    look("classic", false);
    frame();
  }

  std::vector<std::uint64_t> selected() const {
    auto ids = app_->selection.ids;
    std::ranges::sort(ids);
    return ids;
  }
  // Frames until `done` holds; false after 20 s.
  bool frames_until(const std::function<bool()>& done) {
    return tov::test::frames_until([&] { frame(); }, done, 20s);
  }
  // Events taken in, no frame drawn, until `done` holds; false after 20 s.
  bool events_until(const std::function<bool()>& done) {
    return tov::test::wait_until(
        [&] {
          viewport_->poll();
          return done();
        },
        20s);
  }
  std::pair<int, int> row_point(std::size_t row) const {
    const float h = winui::size(theme::Size::list_row);
    return {160, static_cast<int>(result_.rows_rect.top + static_cast<float>(row) * h + h / 2)};
  }
};

TEST_F(ClickModifiers, AModifierLetGoRightAfterTheClickStillHoldsForIt) {
  struct Case {
    const char* key;
    int mod;
    std::size_t row;
    std::vector<std::uint64_t> want;
  };
  // From row 1 selected: Shift+click on row 3 selects the range, Ctrl+click
  // on row 5 adds that row.
  const Case cases[] = {
      {"shift", GLFW_MOD_SHIFT, 3, {2, 3, 4}},
      {"ctrl", GLFW_MOD_CONTROL, 5, {2, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const auto [x1, y1] = row_point(1);
    xvfb_.xdotool(fmt::format("mousemove {} {} click 1", x1, y1));
    ASSERT_TRUE(frames_until([&] { return selected() == std::vector<std::uint64_t>{2}; }));
    for (int i = 0; i < 4; ++i)
      frame();

    // The key goes down and a frame sees it held.
    xvfb_.xdotool(fmt::format("keydown {}", c.key));
    ASSERT_TRUE(frames_until([&] { return (window_->input.mods & c.mod) != 0; }));
    // The click and the release come in before the next frame.
    const auto [x, y] = row_point(c.row);
    xvfb_.xdotool(fmt::format("mousemove {} {} click 1 keyup {}", x, y, c.key));
    ASSERT_TRUE(events_until([&] {
      return window_->input.pressed[0] && !window_->input.down[0] && (window_->input.mods & c.mod) == 0;
    }));
    EXPECT_TRUE(frames_until([&] { return selected() == c.want; }))
        << "selected " << fmt::format("{}", fmt::join(selected(), ","));
    for (int i = 0; i < 4; ++i)
      frame();
  }
}

} // namespace
} // namespace tov::main_window::test
