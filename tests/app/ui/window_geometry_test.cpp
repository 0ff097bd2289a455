// The main window's size and place across runs: what is saved opens again
// when it is usable, else the default size at the interface scale; what the
// window shows is written back unless it is maximized or minimized, and
// never in off-screen runs or under a fixed scale.
#include <GLFW/glfw3.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "app/app_support.hpp"
#include "app/host/caption_frame.hpp"
#include "app/host/x11_window.hpp"
#include "app/shell/frame_step.hpp"
#include "app/shell/window_geometry.hpp"
#include "app/text/png.hpp"
#include "gl_screens.hpp"
#include "support/env_guard.hpp"
#include "support/latch.hpp"
#include "support/window_manager.hpp"

namespace tov::window_geometry {
namespace {

using settings::WindowPlacement;

TEST(WindowGeometry, ASavedPlaceIsUsedOnlyWhenUsable) {
  struct Case {
    const char* name;
    std::optional<WindowPlacement> saved;
    RunMode run;
    bool want;
  };
  const Case cases[] = {
      {"usable", WindowPlacement{100, 50, 800, 600}, {}, true},
      {"the smallest", WindowPlacement{100, 50, 600, 300}, {}, true},
      {"none saved", std::nullopt, {}, false},
      {"too narrow", WindowPlacement{100, 50, 599, 800}, {}, false},
      {"too low", WindowPlacement{100, 50, 800, 299}, {}, false},
      {"its corner on no monitor", WindowPlacement{5000, 50, 800, 600}, {}, false},
      {"off screen", WindowPlacement{100, 50, 800, 600}, {.offscreen = true}, false},
      {"fixed scale", WindowPlacement{100, 50, 800, 600}, {.zoom_fixed = true}, false},
      {"a corner at the end of the range", WindowPlacement{INT32_MAX, INT32_MAX, 800, 600}, {}, false},
  };
  for (const Case& c : cases) {
    settings::Settings s;
    s.window = c.saved;
    std::optional<std::pair<int, int>> asked;
    // One monitor of 1920 x 1080 at the origin.
    const auto on_a_monitor = [&](int x, int y) {
      asked = std::pair{x, y};
      return x >= 0 && x < 1920 && y >= 0 && y < 1080;
    };
    EXPECT_EQ(usable_saved_window(s, c.run, on_a_monitor).has_value(), c.want) << c.name;
    if (std::string_view(c.name) == "usable") {
      EXPECT_EQ(asked, (std::pair{140, 60})) << "the point 40 right of and 10 below the corner";
    }
  }
}

TEST(WindowGeometry, TheMainWindowOpensAsLeftOrAtTheScaledDefault) {
  const auto anywhere = [](int, int) { return true; };
  settings::Settings s;
  s.theme = "classic";
  auto spec = main_window_spec(s, 1.25F, {}, anywhere);
  EXPECT_EQ(std::pair(spec.width, spec.height), (std::pair{1163, 588})) << "930 x 470 at 125 %";
  EXPECT_EQ(std::pair(spec.min_width, spec.min_height), (std::pair{750, 375}));
  EXPECT_FALSE(spec.position);
  s.theme = "oressa";
  spec = main_window_spec(s, 1.0F, {}, anywhere);
  EXPECT_EQ(std::pair(spec.width, spec.height), (std::pair{1100, 720}));

  // A saved size is taken as it was saved, not scaled again.
  s.window = WindowPlacement{30, 40, 700, 400};
  s.window_maximized = true;
  spec = main_window_spec(s, 1.5F, {}, anywhere);
  EXPECT_EQ(std::pair(spec.width, spec.height), (std::pair{700, 400}));
  EXPECT_EQ(spec.position, (std::pair{30, 40}));
  EXPECT_TRUE(spec.maximized);

  // Off screen: the default size, never maximized.
  spec = main_window_spec(s, 1.0F, {.offscreen = true}, anywhere);
  EXPECT_EQ(std::pair(spec.width, spec.height), (std::pair{1100, 720}));
  EXPECT_FALSE(spec.maximized);
}

TEST(WindowGeometry, WhatTheWindowShowsIsKeptUnlessMaximizedOrMinimized) {
  struct Step {
    const char* name;
    Seen seen;
    RunMode run;
    bool changed;
    std::optional<WindowPlacement> window;
    bool maximized;
  };
  const WindowPlacement first{10, 20, 800, 500}, moved{60, 20, 800, 500};
  const Step steps[] = {
      {"first sight", {.maximized = false, .place = first}, {}, true, first, false},
      {"unchanged", {.maximized = false, .place = first}, {}, false, first, false},
      {"moved", {.maximized = false, .place = moved}, {}, true, moved, false},
      {"maximized: the place stays",
       {.maximized = true, .place = WindowPlacement{0, 0, 1920, 1050}},
       {},
       true,
       moved,
       true},
      {"state unknown: still maximized",
       {.maximized = std::nullopt, .place = WindowPlacement{0, 0, 1920, 1050}},
       {},
       false,
       moved,
       true},
      {"minimized", {.minimized = true, .maximized = false, .place = first}, {}, false, moved, true},
      {"off screen", {.maximized = false, .place = first}, {.offscreen = true}, false, moved, true},
      {"fixed scale", {.maximized = false, .place = first}, {.zoom_fixed = true}, false, moved, true},
      {"restored", {.maximized = false, .place = first}, {}, true, first, false},
  };
  settings::Settings s;
  bool maximized_now = false;
  for (const Step& step : steps) {
    EXPECT_EQ(note(s, maximized_now, step.seen, step.run), step.changed) << step.name;
    EXPECT_EQ(s.window, step.window) << step.name;
    EXPECT_EQ(s.window_maximized, step.maximized) << step.name;
  }
}

// The corner kept is the frame's, so a window opened at a saved place and
// saved again does not creep by its frame every start.
TEST(WindowGeometry, TheOuterCornerIsKept) {
  struct Case {
    const char* name;
    int x, y, left, top;
    WindowPlacement want;
  };
  const Case cases[] = {
      {"no frame", 30, 40, 0, 0, {30, 40, 700, 400}},
      {"a frame with a title bar", 105, 108, 5, 28, {100, 80, 700, 400}},
      {"left of the first monitor", -3, 20, 5, 28, {-8, -8, 700, 400}},
      {"at the end of the range", INT32_MIN + 2, 0, 5, 28, {INT32_MIN, -28, 700, 400}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(outer_place(c.x, c.y, 700, 400, c.left, c.top), c.want) << c.name;

  const auto anywhere = [](int, int) { return true; };
  settings::Settings s;
  EXPECT_FALSE(main_window_spec(s, 1.0F, {}, anywhere).outer_position)
      << "no saved place: the system's choice";
  s.window = WindowPlacement{100, 80, 700, 400};
  const auto spec = main_window_spec(s, 1.0F, {}, anywhere);
  EXPECT_TRUE(spec.outer_position);
  EXPECT_EQ(spec.position, (std::pair{100, 80}));
}

// Under a real window manager (openbox), whose frame has a title bar: the
// saved corner is the frame's, the content opens inside it, what is saved
// again is what was opened, and taking the frame away for the program's own
// title bar keeps the corner.
class WindowGeometryFramed : public app::test::AppTest {
protected:
  void SetUp() override {
    if (!xvfb_.display())
      GTEST_SKIP() << "Xvfb did not start";
    manager_.emplace(*xvfb_.display());
    if (!manager_->running())
      GTEST_SKIP() << "openbox did not start";
    tov::test::start_viewport(xvfb_, display_, software_, viewport_);
  }
  void TearDown() override {
    viewport_.reset();
    manager_.reset();
    app::test::AppTest::TearDown();
  }

  // The window manager's frame around the window: left, top.
  // As the program reads it: GLFW's own call waits for the window manager
  // while the window is not yet viewable, and spins for good when it holds
  // other events and the window manager (which manages the window by now)
  // does not answer.
  static std::pair<int, int> frame_of(viewport::NativeWindow& window) {
    const viewport::FrameExtents frame = viewport::frame_extents(window.glfw());
    return {frame.left, frame.top};
  }
  static std::pair<int, int> content_of(viewport::NativeWindow& window) {
    int x = 0, y = 0;
    glfwGetWindowPos(window.glfw(), &x, &y);
    return {x, y};
  }

  // The screen's top-left part as a person sees it, the window's content
  // filled blue and the saved corner marked by red lines through it; kept
  // as test output.
  void keep_screen(viewport::NativeWindow& window, std::pair<int, int> corner, const std::string& name) {
    GLFWwindow* was = glfwGetCurrentContext();
    glfwMakeContextCurrent(window.glfw());
    glClearColor(0.25F, 0.45F, 0.8F, 1.0F);
    glClear(GL_COLOR_BUFFER_BIT);
    glfwSwapBuffers(window.glfw());
    glFinish();
    glfwMakeContextCurrent(was);
    Display* display = XOpenDisplay(xvfb_.display()->c_str());
    ASSERT_NE(display, nullptr);
    constexpr int k_width = 960, k_height = 600;
    XImage* image =
        XGetImage(display, DefaultRootWindow(display), 0, 0, k_width, k_height, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    text::RgbaImage out(k_width, k_height, theme::Color{0, 0, 0, 255});
    for (int y = 0; y < k_height; ++y)
      for (int x = 0; x < k_width; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        out.at(x, y) =
            theme::Color{std::uint8_t(pixel >> 16), std::uint8_t(pixel >> 8), std::uint8_t(pixel), 255};
      }
    XDestroyImage(image);
    XCloseDisplay(display);
    for (int x = 0; x < k_width; ++x)
      out.at(x, corner.second - 1) = theme::Color{255, 0, 0, 255};
    for (int y = 0; y < k_height; ++y)
      out.at(corner.first - 1, y) = theme::Color{255, 0, 0, 255};
    const auto path = std::filesystem::path(TOV_BUILD_DIR) / "test-output" / (name + ".png");
    std::filesystem::create_directories(path.parent_path());
    EXPECT_TRUE(text::write_png(path, out)) << path;
  }

  tov::test::Xvfb xvfb_;
  std::optional<tov::test::WindowManager> manager_;
  std::optional<tov::test::EnvGuard> display_, software_;
  std::unique_ptr<viewport::Viewport> viewport_;
};

TEST_F(WindowGeometryFramed, ARestoredWindowIsSavedWhereItWasAndDoesNotCreep) {
  ASSERT_TRUE(viewport_);
  const WindowPlacement saved{100, 80, 700, 400};
  for (int start = 1; start <= 2; ++start) {
    auto app = make();
    app->settings.theme = "classic";
    app->settings.window = saved;
    auto spec = main_window_spec(app->settings, 1.0F, {}, point_on_a_monitor);
    spec.title = "Kestrun Download Manager 0.5.2";
    auto window = viewport_->open(spec);
    ASSERT_TRUE(window);
    // Mapped, framed and moved once the window manager has placed it: the
    // show does not wait for the window manager, so each comes in its time.
    EXPECT_TRUE(tov::test::wait_until([&] {
      viewport_->poll();
      const auto [left, top] = frame_of(**window);
      return top > 0 && seen_of(**window).place == saved &&
             content_of(**window) == std::pair{100 + left, 80 + top};
    })) << "start "
        << start << ": frame " << frame_of(**window).first << "," << frame_of(**window).second
        << ", content at " << content_of(**window).first << "," << content_of(**window).second;
    const auto [left, top] = frame_of(**window);
    EXPECT_EQ(content_of(**window), (std::pair{100 + left, 80 + top})) << "the content inside the frame";

    frame_step::Windows windows(*viewport_, **window);
    app->list_dirty = false;
    frame_step::app_ui_step(*app, windows);
    EXPECT_EQ(app->settings.window, saved) << "start " << start << ": saved again as it was opened";
    EXPECT_FALSE(app->list_dirty);
    // The frame's corner just inside the red lines.
    keep_screen(**window, {100, 80}, "window_geometry_framed_start_" + std::to_string(start));
  }
}

TEST_F(WindowGeometryFramed, TheProgramsOwnTitleBarKeepsTheCorner) {
  ASSERT_TRUE(viewport_);
  settings::Settings s;
  s.window = WindowPlacement{120, 90, 700, 400};
  auto window = viewport_->open(main_window_spec(s, 1.0F, {}, point_on_a_monitor));
  ASSERT_TRUE(window);
  ASSERT_TRUE(tov::test::wait_until([&] {
    viewport_->poll();
    return frame_of(**window).second > 0 && seen_of(**window).place == s.window;
  }));
  viewport::use_own_frame(**window, true);
  EXPECT_TRUE(tov::test::wait_until([&] {
    viewport_->poll();
    return frame_of(**window) == std::pair{0, 0} && content_of(**window) == std::pair{120, 90};
  })) << "frame "
      << frame_of(**window).first << "," << frame_of(**window).second << ", content at "
      << content_of(**window).first << "," << content_of(**window).second;
  EXPECT_EQ(seen_of(**window).place, s.window);
  keep_screen(**window, {120, 90}, "window_geometry_own_title_bar");
}

// A real main window on a private X server: it opens where the settings
// left it, and a size the user gives it reaches the settings by the next
// frame, marking the list for saving.
class WindowGeometryOnScreen : public app::test::AppTest {
protected:
  void SetUp() override {
    if (!xvfb_.display())
      GTEST_SKIP() << "Xvfb did not start";
    tov::test::start_viewport(xvfb_, display_, software_, viewport_);
    if (HasFatalFailure())
      return;
  }
  void TearDown() override {
    viewport_.reset();
    app::test::AppTest::TearDown();
  }

  tov::test::Xvfb xvfb_;
  std::optional<tov::test::EnvGuard> display_, software_;
  std::unique_ptr<viewport::Viewport> viewport_;
};

TEST_F(WindowGeometryOnScreen, TheWindowOpensAsLeftAndItsNewSizeIsKept) {
  EXPECT_TRUE(point_on_a_monitor(70, 50));
  EXPECT_FALSE(point_on_a_monitor(-5000, -5000));
  auto app = make();
  app->settings.theme = "classic";
  app->settings.window = WindowPlacement{30, 40, 700, 400};
  auto spec = main_window_spec(app->settings, 1.0F, {}, point_on_a_monitor);
  spec.title = "Kestrun Download Manager 0.5.2";
  auto window = viewport_->open(spec);
  ASSERT_TRUE(window);
  const Seen opened = seen_of(**window);
  EXPECT_EQ(opened.place, (WindowPlacement{30, 40, 700, 400}));

  frame_step::Windows windows(*viewport_, **window);
  frame_step::app_ui_step(*app, windows);
  app->list_dirty = false;
  glfwSetWindowSize((*window)->glfw(), 760, 420);
  // The new size is read once the display tells it, as the loop polls.
  EXPECT_TRUE(tov::test::wait_until([&] {
    viewport_->poll();
    frame_step::app_ui_step(*app, windows);
    return app->settings.window == WindowPlacement{30, 40, 760, 420};
  })) << "the size kept is the one opened";
  EXPECT_FALSE(app->settings.window_maximized);
  EXPECT_TRUE(app->list_dirty);
}

} // namespace
} // namespace tov::window_geometry
