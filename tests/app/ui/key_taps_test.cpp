// Keys from the X server into a native window's toolkit input: a key pressed
// and let go between two frames (a quick tap while the program is busy) is
// still seen by the next frame, and is up again in the frame after.
#include <chrono>
#include <string>

#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/host/viewport.hpp"
#include "gl_screens.hpp"
#include "support/command_output.hpp"
#include "support/latch.hpp"
#include "support/xvfb.hpp"

namespace tov::viewport {
namespace {

using namespace std::chrono_literals;

class KeyTaps : public tov::test::GlWindowTest {
protected:
  WindowSpec first_window() const override {
    return {.title = "key-taps", .width = 200, .height = 100, .position = std::pair{0, 0}};
  }
  void xdotool(const std::string& args) const {
    xvfb_.xdotool(args);
  }
  // One frame; what the toolkit says of the key in it.
  struct Seen {
    bool pressed = false;
    bool down = false;
    bool alt = false;
  };
  Seen frame(int key) {
    Seen seen;
    viewport_->frame(*window_, [&](NativeWindow&) {
      seen.pressed = ImGui::IsKeyPressed(key, false);
      seen.down = ImGui::IsKeyDown(key);
      seen.alt = ImGui::GetIO().KeyAlt;
    });
    viewport_->present(*window_);
    return seen;
  }
};

TEST_F(KeyTaps, ATapBetweenTwoFramesIsSeenByTheNextFrame) {
  viewport_->poll();
  frame(GLFW_KEY_A);
  xdotool("search --sync --name '^key-taps$' windowfocus --sync");
  viewport_->poll();
  frame(GLFW_KEY_A);

  // Pressed and let go with no frame in between.
  xdotool("key --delay 0 a");
  ASSERT_TRUE(tov::test::wait_until(
      [&] {
        viewport_->poll();
        return window_->input.keys_released_early.test(GLFW_KEY_A);
      },
      10s));
  const Seen tapped = frame(GLFW_KEY_A);
  EXPECT_TRUE(tapped.pressed);
  EXPECT_TRUE(tapped.down);
  const Seen after = frame(GLFW_KEY_A);
  EXPECT_FALSE(after.pressed);
  EXPECT_FALSE(after.down);
}

// A quick hand lets Alt go before the letter it chose: the frame that sees
// the letter still sees Alt, so Alt+V is not V alone.
TEST_F(KeyTaps, AModifierLetGoBeforeItsKeyHoldsForTheFrameThatSeesTheKey) {
  viewport_->poll();
  frame(GLFW_KEY_V);
  xdotool("search --sync --name '^key-taps$' windowfocus --sync");
  xdotool("keydown alt");
  ASSERT_TRUE(tov::test::wait_until(
      [&] {
        viewport_->poll();
        return frame(GLFW_KEY_V).alt;
      },
      10s));

  xdotool("keydown v keyup alt");
  ASSERT_TRUE(tov::test::wait_until(
      [&] {
        viewport_->poll();
        return window_->input.keys_released_early.test(GLFW_KEY_LEFT_ALT);
      },
      10s));
  const Seen chord = frame(GLFW_KEY_V);
  EXPECT_TRUE(chord.pressed);
  EXPECT_TRUE(chord.alt);
  const Seen after = frame(GLFW_KEY_V);
  EXPECT_TRUE(after.down);
  EXPECT_FALSE(after.alt);
  xdotool("keyup v");
}

} // namespace
} // namespace tov::viewport
