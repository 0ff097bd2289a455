// The options window on a private X server, drawn with its own title bar,
// as a busy program meets a quick click: the click's press and release and
// the pointer's move on to the title bar's Close all arrive before the next
// frame. The click is read where it happened (its tab is chosen); the
// window stays open. The
// events come through XTEST; the picture is kept as test output.
#include "mainwin/dialog_driver.hpp"

#include <GLFW/glfw3.h>

#include "app/options/window.hpp"

namespace tov::app {
namespace {

using options::k_options_name;

class OptionsClick : public tov::test::DialogDriver {
protected:
  options::OptionsState* state() {
    return windows_->dialog_states.find<options::OptionsState>(k_options_name);
  }
  void SetUp() override {
    tov::test::DialogDriver::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    start({k_options_name});
  }
};

TEST_F(OptionsClick, AQuickClickIsNeverReadAsTheTitleBarsClose) {
  // Two looks that draw the title bar themselves, its Close at the right.
  for (const Look& look : {Look{"metro_light", "metro", false}, Look{"luna_dark", "luna", true}}) {
    SCOPED_TRACE(look.name);
    install(look);
    ASSERT_TRUE(chrome::own_title_bar());
    open(command::Options{}, k_options_name);
    viewport::NativeWindow* const options = window(k_options_name);
    int left = 0, top = 0, width = 0, height = 0;
    glfwGetWindowPos(options->glfw(), &left, &top);
    glfwGetWindowSize(options->glfw(), &width, &height);
    // A click on a tab of the back row, then the pointer on to Close.
    ASSERT_EQ(state()->page, options::PageId::general);
    const int close_x = width - 12, close_y = 16;
    xvfb_.xdotool(fmt::format("mousemove {} {} click 1 mousemove {} {}", left + width / 2, top + 32 + 18,
                              left + close_x, top + close_y));
    ASSERT_TRUE(tov::test::wait_until(
        [&] {
          viewport_->poll();
          return int(options->input.cursor_x) == close_x && int(options->input.cursor_y) == close_y;
        },
        std::chrono::seconds(10)));
    for (int i = 0; i < 6; ++i)
      step();
    EXPECT_TRUE(windows_->dialog_states.is_open(k_options_name)) << "the click closed the window";
    if (windows_->dialog_states.is_open(k_options_name)) {
      EXPECT_NE(state()->page, options::PageId::general) << "the click did not reach its tab";
      keep(k_options_name, std::string("options_quick_click_") + look.name);
      keys("Escape");
      ASSERT_TRUE(closed(k_options_name));
    }
  }
}

} // namespace
} // namespace tov::app
