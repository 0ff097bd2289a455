// The title bar drawn in a real native window (Xvfb, Mesa's software
// renderer) in each state of its buttons and in each caption look the
// built-in themes use, light and dark, read back and compared with the
// reference pictures beside this test. Every screenshot is kept as output.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "app/chrome/title_bar.hpp"
#include "app/host/viewport.hpp"
#include "app/theme/builtin.hpp"
#include "app/theme/theme.hpp"
#include "gl_screens.hpp"
#include "support/latch.hpp"

namespace tov::chrome {
namespace {

using namespace std::chrono_literals;

constexpr int k_width = 420;
const CaptionButtonSpec k_four[] = {{CaptionButton::close, true},
                                    {CaptionButton::maximize, true},
                                    {CaptionButton::minimize, true},
                                    {CaptionButton::to_tray, true}};

class TitleBarScreenshot : public tov::test::GlWindowTest {
protected:
  viewport::WindowSpec first_window() const override {
    return {.title = "title bar", .width = k_width, .height = 40, .position = std::pair{0, 0}};
  }

  void look(const char* id, bool dark) {
    theme::install_theme(*theme::builtin_theme(id));
    theme::set_dark_mode(dark);
    theme::apply_to_toolkit(*window_->context());
  }

  // Without a window manager the window takes the focus it is given.
  bool focus(viewport::NativeWindow& window) {
    glfwFocusWindow(window.glfw());
    return tov::test::wait_until(
        [&] {
          viewport_->poll();
          return glfwGetWindowAttrib(window.glfw(), GLFW_FOCUSED) == GLFW_TRUE;
        },
        5s);
  }

  // Where the pointer is for the next picture; a button held goes down
  // after the first frame, so that it is pressed on the control under it.
  void pointer(double x, double y, bool down) {
    window_->input = {};
    window_->input.inside = x >= 0;
    window_->input.cursor_x = x;
    window_->input.cursor_y = y;
    down_ = down;
  }

  // A few frames of the bar over the window's top (mirrored when `rtl`);
  // `each` runs before every frame's bar.
  text::RgbaImage shoot(std::span<const CaptionButtonSpec> buttons, bool rtl,
                        const std::function<void(int)>& each = {}, int frames = 3) {
    text::RgbaImage image;
    for (int i = 0; i < frames; ++i) {
      window_->input.down[0] = down_ && i > 0;
      viewport_->frame(*window_, [&](viewport::NativeWindow&) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        const tov::test::WindowFill fill;
        ImGui::Begin("body", nullptr, ImGuiWindowFlags_NoDecoration);
        if (each)
          each(i);
        auto mirror = winui::push_mirror(rtl, 0, k_width);
        (void)title_bar({0, 0, k_width, 32}, "Kestrun Download Manager 0.5.2", buttons);
        ImGui::End();
      });
      if (i + 1 == frames)
        image = viewport_->read_pixels(*window_);
      viewport_->present(*window_);
    }
    window_->input = {};
    return image;
  }
  bool down_ = false;
};

// The states of the buttons in the Metro look: at rest, under the pointer
// (Minimize, then Close), pressed, disabled under the pointer, focused by
// Tab, mirrored, and in a window without the focus.
TEST_F(TitleBarScreenshot, ButtonStates) {
  ASSERT_TRUE(focus(*window_));
  look("metro", false);
  const CaptionButtonSpec disabled[] = {{CaptionButton::close, true},
                                        {CaptionButton::maximize, false},
                                        {CaptionButton::minimize, true},
                                        {CaptionButton::to_tray, true}};
  struct Case {
    const char* name;
    double x;
    bool down;
    bool rtl;
    bool disabled_max;
  };
  const Case cases[] = {
      {"title_normal", -1, false, false, false},     {"title_hot", 305, false, false, false},
      {"title_close_hot", 400, false, false, false}, {"title_close_pressed", 400, true, false, false},
      {"title_pressed", 350, true, false, false},    {"title_disabled", 350, false, false, true},
      {"title_rtl", 20, false, true, false},
  };
  for (const Case& c : cases) {
    window_->context()->NavId = 0;
    pointer(c.x, 16, c.down);
    const std::span<const CaptionButtonSpec> buttons =
        c.disabled_max ? std::span(disabled) : std::span(k_four);
    check(shoot(buttons, c.rtl), c.name);
  }

  // Tab goes down in the second frame: the Close button shows its ring.
  window_->context()->NavId = 0;
  pointer(-1, -1, false);
  check(shoot(
            k_four, false,
            [](int frame) {
              ImGuiIO& io = ImGui::GetIO();
              io.KeysDown[io.KeyMap[ImGuiKey_Tab]] = frame == 1;
            },
            6),
        "title_focused");

  // Another window has the focus: the inactive colours.
  auto other = viewport_->open({.title = "other", .width = 40, .height = 40, .position = std::pair{600, 0}});
  ASSERT_TRUE(other);
  ASSERT_TRUE(focus(**other));
  look("luna", false);
  pointer(-1, -1, false);
  check(shoot(k_four, false), "title_inactive");
  viewport_->close(*other);
}

// Each caption look the built-in themes use, light and dark, with the
// pointer over Close.
TEST_F(TitleBarScreenshot, EveryCaptionLookLightAndDark) {
  ASSERT_TRUE(focus(*window_));
  for (const char* id : {"classic", "metro", "adwaita", "breeze", "luna", "aero", "aqua", "kestrun"})
    for (bool dark : {false, true}) {
      look(id, dark);
      pointer(400, 16, false);
      check(shoot(k_four, false), std::string("title_") + id + (dark ? "_dark" : "_light"));
    }
}

} // namespace
} // namespace tov::chrome
