// The main window brought back from the notification area on a private X
// server: the application object's request is carried out by the next frame
// and then dropped.
#include <GLFW/glfw3.h>

#include <gtest/gtest.h>

#include "app/app_support.hpp"
#include "app/core/desktop/show_main.hpp"
#include "app/shell/frame_step.hpp"
#include "support/x_viewport.hpp"

namespace tov::app {
namespace {

class MainWindowRaise : public tov::test::ViewportTest<test::AppTest> {
protected:
  viewport::WindowSpec first_window() const override {
    viewport::WindowSpec spec;
    spec.title = "Kestrun Download Manager 0.5.2";
    spec.width = 300;
    spec.height = 200;
    return spec;
  }
};

TEST_F(MainWindowRaise, AHiddenMainWindowIsShownAgainByTheNextFrame) {
  auto app = make();
  frame_step::Windows windows(*viewport_, *window_);
  frame_step::app_ui_step(*app, windows);
  glfwHideWindow(window_->glfw());
  app->hidden_in_tray = true;
  ASSERT_FALSE(glfwGetWindowAttrib(window_->glfw(), GLFW_VISIBLE));

  show_main_window(*app);
  frame_step::app_ui_step(*app, windows);
  EXPECT_TRUE(glfwGetWindowAttrib(window_->glfw(), GLFW_VISIBLE));
  EXPECT_FALSE(glfwGetWindowAttrib(window_->glfw(), GLFW_ICONIFIED));
  EXPECT_FALSE(app->hidden_in_tray);
  EXPECT_FALSE(app->main_window_raise) << "taken by the frame";

  // Without a new request the window layer leaves it as it is.
  glfwHideWindow(window_->glfw());
  frame_step::app_ui_step(*app, windows);
  EXPECT_FALSE(glfwGetWindowAttrib(window_->glfw(), GLFW_VISIBLE));
  app_teardown(std::move(app));
}

} // namespace
} // namespace tov::app
