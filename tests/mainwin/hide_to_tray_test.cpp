// Hiding the main window in the notification area: the window goes from
// the screen, the program runs on, and while it stays hidden the memory it
// keeps spare is handed back 2 seconds after, 118 seconds later, then every
// 600 seconds; showing the window ends that.

#include <chrono>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "app/core/app/logic_step.hpp"
#include "app/core/desktop/show_main.hpp"
#include "app/core/health/memory_trim.hpp"
#include "app/mainwin/hide_to_tray.hpp"
#include "mainwin/panels_fixture.hpp"
#include "support/command_output.hpp"

namespace tov::main_window::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class HideToTray : public PanelWindow {
protected:
  bool mapped() const {
    const std::string info =
        tov::test::output_of(fmt::format("xwininfo -display {} -name panels 2>/dev/null", *xvfb_.display()));
    return info.find("IsViewable") != std::string::npos;
  }
};

TEST_F(HideToTray, TheWindowGoesWhileTheProgramRunsOn) {
  frame([] {});
  ASSERT_TRUE(mapped());
  const auto before = Clock::now();
  hide_to_tray(*app_, *window_);
  const auto after = Clock::now();
  EXPECT_FALSE(mapped()) << "the window is off the screen";
  EXPECT_EQ(glfwGetWindowAttrib(window_->glfw(), GLFW_VISIBLE), GLFW_FALSE);
  EXPECT_TRUE(app_->hidden_in_tray);
  ASSERT_TRUE(app_->memory_trim.next);
  EXPECT_EQ(app_->memory_trim.count, 0U);
  EXPECT_GE(*app_->memory_trim.next, before + 2s);
  EXPECT_LE(*app_->memory_trim.next, after + 2s);

  // The program goes on: its steps and frames run, nothing asks it to end,
  // and the step comes back in time for the first trim.
  const auto step = app::app_logic_step(*app_);
  EXPECT_LE(step.next_pass, 2000ms);
  frame([] {});
  EXPECT_FALSE(app_->close_requested);
  EXPECT_FALSE(app_->exit_requested);

  // The tray's Show brings it back (the window layer's part of it, too).
  app::show_main_window(*app_);
  EXPECT_FALSE(app_->hidden_in_tray);
  ASSERT_TRUE(app_->main_window_raise);
  viewport_->bring_forward(*window_, app_->main_window_raise->focus);
  frame([] {});
  EXPECT_TRUE(mapped());
}

TEST(MemoryTrim, TwoSecondsAfterHidingThen118ThenEvery600) {
  app::MemoryTrim trims;
  const Clock::time_point hidden = Clock::now();
  app::schedule_trims(trims, hidden);
  int done = 0;
  const auto trim = [&] { ++done; };
  struct Step {
    Clock::duration at; // after hiding
    int trims;          // done by then
    std::chrono::milliseconds until_next;
  };
  const Step steps[] = {
      {1s, 0, 1s},     {2s, 1, 118s},   {119s, 1, 1s},    {120s, 2, 600s},
      {500s, 2, 220s}, {720s, 3, 600s}, {1320s, 4, 600s},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::chrono::duration_cast<std::chrono::seconds>(s.at).count());
    const auto next = app::trim_step(trims, true, hidden + s.at, trim);
    EXPECT_EQ(done, s.trims);
    EXPECT_EQ(trims.count, std::uint32_t(s.trims));
    EXPECT_EQ(next, s.until_next);
  }
  // Shown again: no trim, and none scheduled even when it would be due.
  EXPECT_EQ(app::trim_step(trims, false, hidden + 1920s, trim), std::nullopt);
  EXPECT_EQ(app::trim_step(trims, true, hidden + 1920s, trim), std::nullopt);
  EXPECT_EQ(done, 4);
  // Never hidden: nothing to do.
  app::MemoryTrim never;
  EXPECT_EQ(app::trim_step(never, true, hidden, trim), std::nullopt);
  EXPECT_EQ(done, 4);
}

} // namespace
} // namespace tov::main_window::test
