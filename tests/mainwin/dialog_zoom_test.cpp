// The zoom keys work in a dialog as in the main window: pressed in the About
// window on a private X server, they step the interface size, and the
// dialog grows and shrinks with it.
#include <GLFW/glfw3.h>

#include <gtest/gtest.h>

#include "app/core/app/app.hpp"
#include "app/core/app/commands.hpp"
#include "app/shell/frame_step.hpp"
#include "app/ui/gl_screens.hpp"
#include "support/latch.hpp"

namespace tov::app {
namespace {

using namespace std::chrono_literals;

class DialogZoom : public tov::test::GlWindowTest {
protected:
  viewport::WindowSpec first_window() const override {
    return {
        .title = "Kestrun Download Manager 0.5.2", .width = 640, .height = 400, .position = std::pair{0, 0}};
  }
  void SetUp() override {
    tov::test::GlWindowTest::SetUp();
    // A skip or fatal failure in the base's SetUp ends only that function, so it is asked for here
    // before the viewport and window are dereferenced.
    if (IsSkipped() || HasFatalFailure())
      return;
    app_ = app_new(AppStart{}).value();
    windows_.emplace(*viewport_, *window_);
    frame_step::connect_windows(*app_, *windows_);
  }
  // Runs after a skipped SetUp too, when app_ is still null. The order is the reverse of SetUp:
  // the windows are disconnected while both sides exist, then destroyed, then the app ends, and
  // the base, whose viewport and window they were built on, goes last.
  void TearDown() override {
    if (app_)
      frame_step::disconnect_windows(*app_);
    windows_.reset();
    if (app_)
      app_teardown(std::move(app_));
    tov::test::GlWindowTest::TearDown();
  }
  void step() {
    viewport_->poll();
    frame_step::app_ui_step(*app_, *windows_);
  }
  bool steps_until(const std::function<bool()>& done) {
    return tov::test::wait_until(
        [&] {
          step();
          return done();
        },
        10s);
  }
  // Needs the About window to be open: the lookup's result is dereferenced unchecked.
  int about_width() {
    int w = 0, h = 0;
    glfwGetWindowSize(windows_->dialog_windows.window("about")->glfw(), &w, &h);
    return w;
  }

  std::unique_ptr<App> app_;
  std::optional<frame_step::Windows> windows_;
};

TEST_F(DialogZoom, ZoomKeysPressedInADialogStepTheSizeOfEveryWindow) {
  step();
  run_command(*app_, command::About{});
  ASSERT_TRUE(steps_until([&] { return windows_->dialog_windows.window("about") != nullptr; }));
  const int width = about_width();
  // xdotool is given no window below, so its keys go to whichever one has the focus.
  glfwFocusWindow(windows_->dialog_windows.window("about")->glfw());
  ASSERT_TRUE(steps_until([&] {
    return glfwGetWindowAttrib(windows_->dialog_windows.window("about")->glfw(), GLFW_FOCUSED) == GLFW_TRUE;
  }));

  // The cases build on each other, so their order matters: 1 to 1.25, to 1.5, back to 1.25, then
  // reset to 1. These values are exact in binary, so == is enough.
  struct Case {
    const char* keys;
    float zoom;
  } cases[] = {{"ctrl+equal", 1.25F}, {"ctrl+plus", 1.5F}, {"ctrl+minus", 1.25F}, {"ctrl+0", 1.0F}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    xvfb_.xdotool(std::string("key --clearmodifiers ") + c.keys);
    EXPECT_TRUE(steps_until([&] { return app_->interface_zoom == c.zoom; })) << app_->interface_zoom;
    // Measured from the first width, so rounding does not add up: 401 would give 501 at 1.25 and
    // 602 at 1.5.
    EXPECT_TRUE(steps_until([&] { return about_width() == int(std::lround(float(width) * c.zoom)); }))
        << about_width() << " from " << width;
  }
  // The size is the main window's too: the setting follows it.
  EXPECT_EQ(app_->settings.interface_size, 100);
  EXPECT_TRUE(windows_->dialog_states.is_open("about")) << "the keys are not the dialog's own";
}

} // namespace
} // namespace tov::app
