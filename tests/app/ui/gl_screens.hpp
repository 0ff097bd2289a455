#pragma once
// What the tests that draw into real native windows share: a private X
// server with Mesa's software renderer, the first window opened on it, Mesa's
// driver kept loaded, the classic light theme put back after each test, and
// a screenshot kept as test output and compared with the reference picture
// of the same name in tests/app/ui/screens.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <dlfcn.h>

#include <gtest/gtest.h>

#include "app/host/viewport.hpp"
#include "app/text/png.hpp"
#include "app/theme/imgui_style.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/keys.hpp"
#include "support/xvfb.hpp"

namespace tov::test {

// Mesa's driver libraries stay loaded to the end of the process, so that the
// few blocks they keep are reported under their names, which the test
// program's leak suppressions list, rather than as an unloaded module.
inline void gl_driver_kept() {
  for (const char* library : {"libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
    (void)::dlopen(library, RTLD_NOW | RTLD_NODELETE);
}

// A test window's body filled as the program fills every window's body
// (the palette's "window"), over the toolkit's own panel fill; for the
// scope of one frame's body.
class [[nodiscard]] WindowFill {
public:
  WindowFill() {
    ImGui::PushStyleColor(ImGuiCol_WindowBg,
                          theme::imgui_color(theme::palette_in_effect()[theme::Role::window]));
  }
  ~WindowFill() { ImGui::PopStyleColor(); }
  WindowFill(const WindowFill&) = delete;
  WindowFill& operator=(const WindowFill&) = delete;
};

// llvmpipe's rounding may differ by a step or two between versions.
inline constexpr int k_screen_tolerance = 8;

// Kept as output; compared with the reference of the same name.
inline void check_screen(const text::RgbaImage& image, const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path out = fs::path(TOV_BUILD_DIR) / "test-output" / (name + ".png");
  fs::create_directories(out.parent_path());
  ASSERT_TRUE(text::write_png(out, image));
  const fs::path reference = fs::path(TOV_TESTS_DIR) / "app" / "ui" / "screens" / (name + ".png");
  auto want = text::read_png(reference);
  ASSERT_TRUE(want) << "no reference " << reference << "; the screenshot is " << out;
  auto difference = text::max_channel_difference(image, *want);
  ASSERT_TRUE(difference) << name << ": size differs";
  EXPECT_LE(*difference, k_screen_tolerance) << name << ": see " << out;
}

// Points the process at the test's X server, keeps Mesa's driver loaded and
// starts the windowing layer there.
inline void start_viewport(const Xvfb& xvfb, std::unique_ptr<viewport::Viewport>& into) {
  ::setenv("DISPLAY", xvfb.display()->c_str(), 1);
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  gl_driver_kept();
  auto viewport = viewport::Viewport::create(winui::setup_new_context);
  ASSERT_TRUE(viewport);
  into = std::move(*viewport);
}

// A test whose first native window is opened before it runs (skipped when no
// X server starts); `first_window` says which.
class GlWindowTest : public testing::Test {
protected:
  virtual viewport::WindowSpec first_window() const = 0;
  void SetUp() override {
    if (!xvfb_.display())
      GTEST_SKIP() << "Xvfb did not start";
    start_viewport(xvfb_, viewport_);
    if (HasFatalFailure())
      return;
    auto window = viewport_->open(first_window());
    ASSERT_TRUE(window);
    window_ = *window;
  }
  void TearDown() override {
    theme::install_theme(theme::classic_theme());
    theme::set_dark_mode(false);
    viewport_.reset();
  }
  // Kept as output; compared with the reference of the same name.
  void check(const text::RgbaImage& image, const std::string& name) { check_screen(image, name); }

  Xvfb xvfb_;
  std::unique_ptr<viewport::Viewport> viewport_;
  viewport::NativeWindow* window_ = nullptr;
};

} // namespace tov::test
