// A dialog on a private X server that Escape closed on its press, opened
// again at once while the key is still down: the new opening goes on in
// the same native window, and it starts with no key held, so the held
// Escape does not repeat into it and close it as well. And a window that
// opens while Escape is held down in another window: the keyboard's repeats
// of that key reach the new window once it has the focus, and they are no
// press in it. Keys reach the windows through XTEST.
#include "mainwin/dialog_driver.hpp"

#include <imgui_internal.h>

namespace tov::app {
namespace {

class DialogKeys : public tov::test::DialogDriver {
protected:
  void SetUp() override {
    tov::test::DialogDriver::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    start({"about"});
  }
  bool is_open() { return windows_->dialog_states.is_open("about"); }
  // The toolkit time of the dialog's window.
  double window_time() { return window("about") ? window("about")->context()->Time : 0; }
};

TEST_F(DialogKeys, ADialogOpenedAgainInTheSameWindowStartsWithNoKeyDown) {
  open(command::About{}, "about");
  viewport::NativeWindow* const first = window("about");
  xvfb_.xdotool("keydown Escape");
  ASSERT_TRUE(steps_until([&] { return !is_open(); })) << "Escape did not close the window";
  // Opened again before the window of the first opening went.
  run_command(*app_, command::About{});
  step();
  ASSERT_TRUE(is_open());
  ASSERT_EQ(window("about"), first) << "the new opening has a window of its own";
  // Longer than the toolkit's key repeat delay, with Escape still down.
  const double from = window_time();
  ASSERT_TRUE(steps_until([&] { return !is_open() || window_time() - from > 0.6; }));
  EXPECT_TRUE(is_open()) << "the held Escape closed the new opening";
  keep("about", "dialog_keys_reopened_with_escape_held");
  xvfb_.xdotool("keyup Escape");
  for (int i = 0; i < 3; ++i)
    step();
  EXPECT_TRUE(is_open());
  // A new press of Escape closes it as always.
  keys("Escape");
  EXPECT_TRUE(closed("about"));
}

TEST_F(DialogKeys, AWindowOpenedWhileEscapeIsHeldElsewhereStaysOpen) {
  glfwFocusWindow(window_->glfw());
  ASSERT_TRUE(steps_until([&] { return glfwGetWindowAttrib(window_->glfw(), GLFW_FOCUSED) == GLFW_TRUE; }));
  xvfb_.xdotool("keydown Escape");
  ASSERT_TRUE(steps_until([&] { return glfwGetKey(window_->glfw(), GLFW_KEY_ESCAPE) == GLFW_PRESS; }))
      << "the first window never saw Escape go down";
  open(command::About{}, "about");
  // The keyboard repeats the held key into the window that has the focus
  // now: GLFW counts the first repeat there as a press.
  ASSERT_TRUE(steps_until([&] {
    return !is_open() ||
           (window("about") && glfwGetKey(window("about")->glfw(), GLFW_KEY_ESCAPE) == GLFW_PRESS);
  })) << "no repeat of Escape reached the new window";
  for (int i = 0; i < 5; ++i)
    step();
  EXPECT_TRUE(is_open()) << "the Escape held when the window opened closed it";
  keep("about", "dialog_keys_opened_with_escape_held_elsewhere");
  xvfb_.xdotool("keyup Escape");
  ASSERT_TRUE(steps_until([&] {
    return !window("about") || glfwGetKey(window("about")->glfw(), GLFW_KEY_ESCAPE) == GLFW_RELEASE;
  }));
  EXPECT_TRUE(is_open());
  // Pressed while the window has the focus, Escape closes it.
  keys("Escape");
  EXPECT_TRUE(closed("about"));
}

} // namespace
} // namespace tov::app
