// Each widget in each of its states drawn in a real native window (Xvfb,
// Mesa's software renderer), read back and compared with the reference
// picture beside this test. Every screenshot is kept as test output.
#include <filesystem>

#include <gtest/gtest.h>

#include "app/text/png.hpp"
#include "app/ui/viewport.hpp"
#include "app/winui/button.hpp"
#include "support/xvfb.hpp"

namespace tov::winui {
namespace {

namespace fs = std::filesystem;

// llvmpipe's rounding may differ by a step or two between versions.
constexpr int k_tolerance = 8;

class WidgetScreenshot : public testing::Test {
protected:
  void SetUp() override {
    if (!xvfb_.display())
      GTEST_SKIP() << "Xvfb did not start";
    ::setenv("DISPLAY", xvfb_.display()->c_str(), 1);
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    auto viewport = viewport::Viewport::create();
    ASSERT_TRUE(viewport);
    viewport_ = std::move(*viewport);
    auto window =
        viewport_->open({.title = "widgets", .width = 240, .height = 200, .position = std::pair{0, 0}});
    ASSERT_TRUE(window);
    window_ = *window;
  }
  void TearDown() override { viewport_.reset(); }

  // Draws `frames` frames (state such as "held" needs a frame before it) and
  // gives the last one's pixels.
  template <class Draw> text::RgbaImage shoot(Draw&& draw, int frames = 3) {
    text::RgbaImage image;
    for (int i = 0; i < frames; ++i) {
      viewport_->frame(*window_, [&](viewport::NativeWindow&) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("body", nullptr, ImGuiWindowFlags_NoDecoration);
        draw();
        ImGui::End();
      });
      if (i + 1 == frames)
        image = viewport_->read_pixels(*window_);
      viewport_->present(*window_);
    }
    return image;
  }

  // Kept as output; compared with the reference of the same name.
  void check(const text::RgbaImage& image, const std::string& name) {
    const fs::path out = fs::path(TOV_BUILD_DIR) / "test-output" / (name + ".png");
    fs::create_directories(out.parent_path());
    ASSERT_TRUE(text::write_png(out, image));
    const fs::path reference = fs::path(TOV_TESTS_DIR) / "app" / "ui" / "screens" / (name + ".png");
    auto want = text::read_png(reference);
    ASSERT_TRUE(want) << "no reference " << reference << "; the screenshot is " << out;
    auto difference = text::max_channel_difference(image, *want);
    ASSERT_TRUE(difference) << name << ": size differs";
    EXPECT_LE(*difference, k_tolerance) << name << ": see " << out;
  }

  tov::test::Xvfb xvfb_;
  std::unique_ptr<viewport::Viewport> viewport_;
  viewport::NativeWindow* window_ = nullptr;
};

// Every state a push button shows, one picture each.
TEST_F(WidgetScreenshot, PushButtonStates) {
  const Rect rect{20, 20, 120, 43};
  struct Case {
    const char* name;
    ButtonKind kind;
    bool is_default;
    bool pointer_over;
    bool pointer_down;
    bool rtl;
  };
  const Case cases[] = {
      {"button_normal", ButtonKind::normal, false, false, false, false},
      {"button_hot", ButtonKind::normal, false, true, false, false},
      {"button_pressed", ButtonKind::normal, false, true, true, false},
      {"button_disabled", ButtonKind::disabled, false, true, false, false},
      {"button_default", ButtonKind::default_, true, false, false, false},
      {"button_accent", ButtonKind::accent, false, false, false, false},
      {"button_rtl", ButtonKind::normal, false, false, false, true},
  };
  for (const auto& c : cases) {
    window_->input.inside = c.pointer_over;
    window_->input.cursor_x = 50;
    window_->input.cursor_y = 30;
    window_->input.down[0] = c.pointer_down;
    auto image = shoot([&] {
      // A right-to-left dialog mirrors the button's rectangle round its body.
      auto mirror = push_mirror(c.rtl, 0, 240);
      Rect at = rect;
      if (auto a = mirror_axis())
        at = {*a - rect.right, rect.top, *a - rect.left, rect.bottom};
      push_button(at, "&Open", c.kind, c.is_default);
      push_button({20, 60, 120, 83}, "Close", ButtonKind::normal, false);
    });
    window_->input = {};
    check(image, c.name);
  }
}

// The focus cue follows the keyboard: shown after Tab, gone after a click.
TEST_F(WidgetScreenshot, PushButtonFocusedByTab) {
  ImGuiIO* io = nullptr;
  int frame = 0;
  auto image = shoot(
      [&] {
        io = &ImGui::GetIO();
        // Tab goes down in the second frame, up in the third.
        io->KeysDown[io->KeyMap[ImGuiKey_Tab]] = frame == 1;
        ++frame;
        push_button({20, 20, 120, 43}, "&Open", ButtonKind::normal, false);
        push_button({20, 60, 120, 83}, "Close", ButtonKind::normal, false);
      },
      5);
  check(image, "button_focused");
}

} // namespace
} // namespace tov::winui
