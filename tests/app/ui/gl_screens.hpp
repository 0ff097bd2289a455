#pragma once
// What the tests that draw into real native windows share: a private X
// server with Mesa's software renderer, the first window opened on it, Mesa's
// driver kept loaded, the classic light theme put back after each test, and
// a screenshot kept as test output and compared with the reference picture
// of the same name in tests/app/ui/screens.

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/host/viewport.hpp"
#include "app/text/png.hpp"
#include "app/theme/imgui_style.hpp"
#include "app/theme/theme.hpp"
#include "support/x_viewport.hpp"

namespace tov::test {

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

// A test whose first native window is opened before it runs (skipped when no
// X server starts); `first_window` says which. The classic light theme is put
// back after it.
class GlWindowTest : public ViewportTest<> {
protected:
  void TearDown() override {
    theme::install_theme(theme::classic_theme());
    theme::set_dark_mode(false);
    ViewportTest::TearDown();
  }
  // Kept as output; compared with the reference of the same name.
  void check(const text::RgbaImage& image, const std::string& name) { check_screen(image, name); }
};

} // namespace tov::test
