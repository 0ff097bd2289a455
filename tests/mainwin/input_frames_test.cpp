// Pointer and keys from the X server into native windows, as the window
// loop sees them. A quick click (its press and release in one batch of
// events) takes two frames to reach the toolkit, and what it changed shows
// only in the frame after those: each of them counts as input, so the loop
// draws it at once instead of waiting for the next event. A window that
// loses the keyboard focus forgets the keys it held: their release goes to
// another window.
#include <chrono>
#include <string>

#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/host/input_glue.hpp"
#include "app/host/viewport.hpp"
#include "app/ui/gl_screens.hpp"
#include "support/latch.hpp"
#include "support/xvfb.hpp"

namespace tov::viewport {
namespace {

using namespace std::chrono_literals;

class InputFrames : public tov::test::GlWindowTest {
protected:
  WindowSpec first_window() const override {
    return {.title = "input-frames", .width = 200, .height = 100, .position = std::pair{0, 0}};
  }
  void xdotool(const std::string& args) const { xvfb_.xdotool(args); }
  struct Seen {
    bool down = false;
    bool released = false;
    bool escape_pressed = false;
    bool escape_down = false;
    bool escape_tapped = false; // a new press, not a held key's repeat
    bool enter_tapped = false;
    bool shift = false;
  };
  static Seen frame(Viewport& viewport, NativeWindow& window) {
    Seen seen;
    viewport.frame(window, [&](NativeWindow&) {
      seen.down = ImGui::IsMouseDown(0);
      seen.released = ImGui::IsMouseReleased(0);
      seen.escape_pressed = ImGui::IsKeyPressed(GLFW_KEY_ESCAPE, true);
      seen.escape_down = ImGui::IsKeyDown(GLFW_KEY_ESCAPE);
      seen.escape_tapped = ImGui::IsKeyPressed(GLFW_KEY_ESCAPE, false);
      seen.enter_tapped = ImGui::IsKeyPressed(GLFW_KEY_ENTER, false);
      seen.shift = ImGui::GetIO().KeyShift;
    });
    viewport.present(window);
    return seen;
  }
  Seen frame() { return frame(*viewport_, *window_); }
  // Gives the first window the keyboard focus; tells whether it has it.
  bool focus_first_window() {
    xdotool("search --sync --name '^input-frames$' windowfocus --sync");
    return tov::test::wait_until(
        [&] {
          viewport_->poll();
          return glfwGetWindowAttrib(window_->glfw(), GLFW_FOCUSED) == GLFW_TRUE;
        },
        10s);
  }
};

TEST_F(InputFrames, AQuickClickAndWhatItChangedAreDrawnWithoutWaitingForAnotherEvent) {
  viewport_->poll();
  frame();
  xdotool("mousemove 50 50");
  ASSERT_TRUE(tov::test::wait_until(
      [&] {
        viewport_->poll();
        return window_->input.inside;
      },
      10s));
  frame();

  xdotool("click 1");
  ASSERT_TRUE(tov::test::wait_until(
      [&] {
        viewport_->poll();
        return window_->input.pressed[0] && !window_->input.down[0];
      },
      10s));
  const std::uint64_t before = input_events();
  const Seen pressed = frame();
  EXPECT_TRUE(pressed.down);
  const std::uint64_t after_press = input_events();
  EXPECT_NE(after_press, before) << "the release waits for a frame the loop does not draw";
  const Seen clicked = frame();
  EXPECT_FALSE(clicked.down);
  EXPECT_TRUE(clicked.released);
  const std::uint64_t after_click = input_events();
  EXPECT_NE(after_click, after_press) << "what the click changed waits for the next event";
  frame();
  EXPECT_EQ(input_events(), after_click) << "an idle frame asks for no other";
}

// A click whose press and release came in one batch of events with a
// motion after them (a busy program draws seldom): the frames see the
// press and the release where they happened, and the button the pointer
// moved on to is not clicked.
TEST_F(InputFrames, AClickIsSeenWhereItHappenedNotWhereThePointerWentAfter) {
  const ImVec2 ok{40, 50}, close{170, 15};
  bool ok_clicked = false, close_clicked = false;
  const auto buttons = [&] {
    viewport_->frame(*window_, [&](NativeWindow&) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      ImGui::Begin("body", nullptr, ImGuiWindowFlags_NoDecoration);
      ImGui::SetCursorScreenPos(ImVec2(ok.x - 20, ok.y - 10));
      ok_clicked = ImGui::InvisibleButton("ok", ImVec2(40, 20)) || ok_clicked;
      ImGui::SetCursorScreenPos(ImVec2(close.x - 15, close.y - 10));
      close_clicked = ImGui::InvisibleButton("close", ImVec2(30, 20)) || close_clicked;
      ImGui::End();
    });
    viewport_->present(*window_);
  };
  viewport_->poll();
  buttons();
  xdotool(fmt::format("mousemove {} {}", int(ok.x), int(ok.y)));
  ASSERT_TRUE(tov::test::wait_until(
      [&] {
        viewport_->poll();
        return window_->input.inside;
      },
      10s));
  buttons();

  xdotool(fmt::format("click 1 mousemove {} {}", int(close.x), int(close.y)));
  ASSERT_TRUE(tov::test::wait_until(
      [&] {
        viewport_->poll();
        return window_->input.pressed[0] && int(window_->input.cursor_x) == int(close.x);
      },
      10s));
  for (int i = 0; i < 4; ++i)
    buttons();
  EXPECT_TRUE(ok_clicked) << "the click was not seen where it happened";
  EXPECT_FALSE(close_clicked) << "the click was read where the pointer went after it";
}

TEST_F(InputFrames, AWindowThatLosesTheFocusForgetsTheKeysItHeld) {
  auto other = viewport_->open(
      {.title = "input-frames-other", .width = 200, .height = 100, .position = std::pair{300, 0}});
  ASSERT_TRUE(other);
  viewport_->poll();
  frame();
  frame(*viewport_, **other);
  ASSERT_TRUE(focus_first_window());
  frame();

  // Escape goes down here; before this window draws again the focus moves
  // to the other window, which gets the release.
  xdotool("keydown Escape");
  ASSERT_TRUE(tov::test::wait_until(
      [&] {
        viewport_->poll();
        return window_->input.keys_pressed.test(GLFW_KEY_ESCAPE);
      },
      10s));
  xdotool("search --sync --name '^input-frames-other$' windowfocus --sync");
  ASSERT_TRUE(tov::test::wait_until(
      [&] {
        viewport_->poll();
        return glfwGetWindowAttrib((*other)->glfw(), GLFW_FOCUSED) == GLFW_TRUE;
      },
      10s));
  xdotool("keyup Escape");
  viewport_->poll();
  for (int i = 0; i < 2; ++i) {
    const Seen seen = frame();
    EXPECT_FALSE(seen.escape_pressed) << "frame " << i;
    EXPECT_FALSE(seen.escape_down) << "frame " << i;
  }
  const Seen there = frame(*viewport_, **other);
  EXPECT_FALSE(there.escape_pressed);
  EXPECT_FALSE(there.escape_down);
}

// Taps of one key before the window has shown the first going up (a quick
// hand, or a loaded machine drawing slowly) are as many presses: each is
// down in the frame after the one that lets the one before go.
TEST_F(InputFrames, QuickTapsOfAKeyAreAsManyPresses) {
  viewport_->poll();
  frame();
  ASSERT_TRUE(focus_first_window());
  frame();
  const auto presses_in = [&](int frames) {
    int presses = 0;
    for (int i = 0; i < frames; ++i)
      presses += frame().escape_tapped ? 1 : 0;
    return presses;
  };
  // Until `waiting` taps wait behind the first, the last of them let go.
  const auto taps_wait = [&](int waiting) {
    return tov::test::wait_until(
        [&] {
          viewport_->poll();
          return window_->input.taps_later[GLFW_KEY_ESCAPE] == waiting &&
                 window_->input.keys_press_later_released.test(GLFW_KEY_ESCAPE);
        },
        10s);
  };
  const auto second_tap_waits = [&] { return taps_wait(1); };

  // All taps between the same two frames.
  for (int taps : {2, 3, 5}) {
    SCOPED_TRACE(taps);
    std::string keys = "key --delay 30";
    for (int i = 0; i < taps; ++i)
      keys += " Escape";
    xdotool(keys);
    ASSERT_TRUE(taps_wait(taps - 1));
    EXPECT_EQ(presses_in(2 * taps + 1), taps);
    EXPECT_FALSE(frame().escape_down) << "every tap went up";
  }

  // The second tap after a frame saw the first down, before it went up.
  xdotool("key Escape");
  ASSERT_TRUE(tov::test::wait_until(
      [&] {
        viewport_->poll();
        return window_->input.keys_released_early.test(GLFW_KEY_ESCAPE);
      },
      10s));
  EXPECT_TRUE(frame().escape_tapped);
  xdotool("key Escape");
  ASSERT_TRUE(second_tap_waits());
  EXPECT_EQ(presses_in(5), 1);
  EXPECT_FALSE(frame().escape_down) << "both taps went up";
}

// Capitals typed before the window showed the first of them (Shift pressed
// and let go round each): Shift went with those keys and is down no longer
// once they are shown, so the Enter that follows is no Shift+Enter.
TEST_F(InputFrames, ShiftGoesWithTheCapitalsTypedAndNoFurther) {
  viewport_->poll();
  frame();
  ASSERT_TRUE(focus_first_window());
  frame();
  xdotool("type --delay 10 'EPUB MOBI'");
  // The last capital's release comes after Shift's.
  ASSERT_TRUE(tov::test::wait_until(
      [&] {
        viewport_->poll();
        return window_->input.keys_released_early.test(GLFW_KEY_I);
      },
      10s));
  for (int i = 0; i < 3; ++i)
    frame();
  for (int i = 0; i < 12; ++i)
    EXPECT_FALSE(frame().shift) << "Shift held again in frame " << i;
  xdotool("key Return");
  ASSERT_TRUE(tov::test::wait_until(
      [&] {
        viewport_->poll();
        return window_->input.keys_pressed.test(GLFW_KEY_ENTER);
      },
      10s));
  const Seen enter = frame();
  EXPECT_TRUE(enter.enter_tapped);
  EXPECT_FALSE(enter.shift) << "Enter came as Shift+Enter";
}

} // namespace
} // namespace tov::viewport
