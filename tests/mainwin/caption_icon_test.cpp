// A dialog that draws its own title bar, clicked on the icon at the start of
// that bar through XTEST: a double click closes the window, as a system
// caption's does; a single click leaves it open, and so do two clicks that
// fall on the icon and then on the caption.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/theme/builtin.hpp"
#include "app/theme/theme.hpp"
#include "mainwin/dialog_driver.hpp"

namespace tov::app {
namespace {

class CaptionIcon : public tov::test::DialogDriver {
protected:
  void SetUp() override {
    tov::test::DialogDriver::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    start({"about"});
    theme::install_theme(*theme::builtin_theme("metro"));
    theme::set_dark_mode(false);
  }
  bool is_open() { return windows_->dialog_states.is_open("about"); }
  // The screen point at the middle of the icon, and one in the caption right
  // of it, once the window's title bar has been drawn.
  std::pair<std::pair<int, int>, std::pair<int, int>> points() {
    viewport::NativeWindow* about = window("about");
    EXPECT_TRUE(steps_until([&] { return about->caption_areas.has_value(); }));
    const auto& icon = about->caption_areas->icon_area;
    int left = 0, top = 0;
    glfwGetWindowPos(about->glfw(), &left, &top);
    const int y = top + (icon[1] + icon[3]) / 2;
    return {{left + (icon[0] + icon[2]) / 2, y}, {left + icon[2] + 60, y}};
  }
  void settle() {
    for (int i = 0; i < 5; ++i)
      step();
  }
};

TEST_F(CaptionIcon, ADoubleClickOnTheIconClosesTheDialog) {
  open(command::About{}, "about");
  const auto [icon, caption] = points();
  ASSERT_GT(icon.first, 0);
  keep("about", "caption_icon_about_metro");

  // One click: the window stays.
  xvfb_.xdotool(fmt::format("mousemove {} {} click 1", icon.first, icon.second));
  settle();
  EXPECT_TRUE(is_open()) << "a single click on the icon closed the window";
  // The icon, then the caption, quickly: no double click on the icon.
  xvfb_.xdotool(fmt::format("mousemove {} {} sleep 0.6 click 1 mousemove {} {} click 1", icon.first,
                            icon.second, caption.first, caption.second));
  settle();
  EXPECT_TRUE(is_open()) << "a click on the icon and one on the caption closed the window";

  xvfb_.xdotool(
      fmt::format("mousemove {} {} sleep 0.6 click --repeat 2 --delay 80 1", icon.first, icon.second));
  EXPECT_TRUE(closed("about")) << "the double click on the icon did not close the window";
}

} // namespace
} // namespace tov::app
