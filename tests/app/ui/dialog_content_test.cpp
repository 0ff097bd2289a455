// A dialog's content each frame: which scroll bars a body needs (the
// half-point and 17-point rules), the scroll pane driven frame by frame
// (wheel, clamping, a window that grows and shrinks again, the keyboard
// focus, a list inside the body that keeps the wheel, right-to-left), and
// the whole content host in real native windows on a private X server: a
// body larger than its window scrolls and stays scrolled, the title bar's
// Close answers closed in the frame of the click while Minimize leaves the
// answer alone, and a right-to-left dialog mirrors its title bar across the
// window and its body inside the body's box. Every screenshot is kept.

#include <optional>
#include <string>
#include <vector>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/dialogs/routine/frame/content.hpp"
#include "app/dialogs/routine/frame/memory.hpp"
#include "app/theme/context_scope.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/button.hpp"
#include "app/winui/multiline_box.hpp"
#include "app/winui/scroll_pane.hpp"
#include "app/winui/text.hpp"
#include "app/winui/zoom_keys.hpp"
#include "gl_screens.hpp"
#include "input_frame.hpp"
#include "support/latch.hpp"

namespace tov::dialogs {
namespace {

using winui::PaneBars;
using winui::Rect;

TEST(PaneBars, HalfAPointOfSlackAndSeventeenPointsABar) {
  struct Case {
    const char* name;
    ImVec2 body;
    PaneBars want;
  };
  // A body area of 400 x 300 points.
  const Case cases[] = {
      {"exactly the area", {400, 300}, {false, false}},
      {"up to half a point taller fits", {400, 300.4F}, {false, false}},
      {"half a point wider and taller fits", {400.5F, 300.5F}, {false, false}},
      {"taller: the vertical bar leaves 383.5 for the width", {400, 301}, {true, true}},
      {"taller and 383 wide: the vertical bar only", {383, 301}, {true, false}},
      {"wider, 283 high: the horizontal bar only", {401, 283}, {false, true}},
      {"wider, 284 high: the horizontal bar brings the vertical one", {401, 284}, {true, true}},
      {"much smaller", {100, 50}, {false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(winui::pane_bars(400, 300, c.body), c.want);
  }
}

// The pane in a toolkit context without a window: the body is a column of
// buttons 20 points high every 30 points, optionally with a multi-line box
// on top.
class Pane : public winui::InputFrame {
protected:
  Pane() {
    body = [this] {
      drawn = winui::fit_content(
          area, size, ImGui::GetID("pane"), {offset, focus}, rtl, [this](float width, float x, float y) {
            for (int i = 0; i < rows; ++i) {
              const float top = y + 10 + 30 * float(i);
              auto mirror = winui::mirror_axis();
              Rect r{x + 10, top, x + 90, top + 20};
              if (mirror)
                r = {*mirror - r.right, r.top, *mirror - r.left, r.bottom};
              (void)winui::push_button(r, "Row " + std::to_string(i), winui::ButtonKind::normal, false);
              if (i == focus_row)
                ImGui::SetFocusID(ImGui::GetCurrentContext()->LastItemData.ID, ImGui::GetCurrentWindow());
            }
            if (with_list) {
              (void)winui::multiline_text_box({x + 100, y + 10, x + 180, y + 60}, notes, "notes", true);
              list_offset = winui::multiline_offset("notes");
            }
            (void)width;
            return ImVec2(x, y);
          });
    };
  }
  Rect area{0, 0, 200, 100};
  ImVec2 size{180, 110};
  int rows = 3;
  bool with_list = false;
  std::string notes = "1\n2\n3\n4\n5\n6\n7\n8\n9";
  std::optional<ImVec2> offset;
  std::optional<ImGuiID> focus;
  ImVec2 drawn; // where the body was drawn in the last frame
  float list_offset = 0;
  bool rtl = false;
  int focus_row = -1; // given the keyboard focus while drawn
};

TEST_F(Pane, TenPointsTooTallScrollsByTheWheelBetweenZeroAndTen) {
  frame();
  EXPECT_EQ(drawn.x, 0);
  EXPECT_EQ(drawn.y, 0);
  ASSERT_TRUE(offset);
  EXPECT_EQ(offset->y, 0);
  // One notch down is 3 lines of 16 points, held at the limit of 10.
  wheel(50, 50, -1);
  EXPECT_EQ(offset->y, 10);
  EXPECT_EQ(drawn.y, 0) << "the body moves one frame later";
  frame();
  EXPECT_EQ(drawn.y, -10);
  frames(3);
  EXPECT_EQ(offset->y, 10) << "the offset stays between frames";
  EXPECT_EQ(drawn.y, -10);
  wheel(50, 50, 2);
  frame();
  EXPECT_EQ(offset->y, 0);
  EXPECT_EQ(drawn.y, 0);
  // Over the bar (the right 17 points) the wheel does nothing.
  wheel(190, 50, -1);
  EXPECT_EQ(offset->y, 0);
}

TEST_F(Pane, AWindowThatGrowsDrawsDirectlyAndTheOffsetComesBackClamped) {
  frame();
  wheel(50, 50, -1);
  frame();
  ASSERT_EQ(offset->y, 10);
  area = {0, 0, 200, 120};
  frame();
  EXPECT_EQ(drawn.y, 0) << "fits: at the area's corner";
  EXPECT_EQ(offset->y, 10) << "kept while not used";
  // Shrunk again to 5 points too few: clamped before the body draws.
  area = {0, 0, 200, 105};
  frame();
  EXPECT_EQ(drawn.y, -5);
  EXPECT_EQ(offset->y, 5);
}

TEST_F(Pane, AFocusMovedBelowTheViewBringsTheControlFourPointsInside) {
  rows = 8; // the last button 220..240, the view 100 high
  size = {180, 250};
  frame();
  for (int i = 0; i < 4; ++i)
    press(winui::tab);
  // Tab to the fourth button, 100..120: its bottom 4 points above the view's.
  EXPECT_EQ(offset->y, 120 + 4 - 100);
  frame();
  EXPECT_EQ(drawn.y, -24);
  // The focus given to the sixth, 160..180 (drawn at 136..156).
  focus_row = 5;
  frame();
  focus_row = -1;
  frame();
  EXPECT_EQ(offset->y, 180 + 4 - 100);
  // The focus stays: the wheel moves the pane and it does not jump back.
  wheel(50, 50, 1);
  frame();
  EXPECT_EQ(offset->y, 84 - 48);
  // Given to the first, 10..30, above the view: its top 4 points below the
  // view's.
  focus_row = 0;
  frame();
  focus_row = -1;
  frame();
  EXPECT_EQ(offset->y, 10 - 4);
}

TEST_F(Pane, AListInsideTheBodyKeepsTheWheel) {
  with_list = true;
  size = {180, 200};
  frame();
  wheel(140, 30, -1); // over the multi-line box
  EXPECT_EQ(offset->y, 0) << "the box took the wheel";
  frame();
  EXPECT_GT(list_offset, 0);
  wheel(40, 80, -1); // beside it
  EXPECT_EQ(offset->y, 48);
}

TEST_F(Pane, RightToLeftShowsTheRightEndOfAWideBodyAndTheBarOnTheLeft) {
  rtl = true;
  size = {300, 150};
  frame();
  frame();
  // View: 17 points off the left for the vertical bar, 17 off the bottom.
  EXPECT_EQ(drawn.x, 200 - 300) << "the body's right end at the view's right edge";
  EXPECT_EQ(offset->x, 0);
}

// The content host in a real window: a panel over the whole client area as
// the dialog window gives it, the body a column of labelled bands and an OK
// button in its bottom corner.
class DialogContent : public tov::test::GlWindowTest {
protected:
  static constexpr int k_width = 240;
  static constexpr int k_height = 182;
  viewport::WindowSpec first_window() const override {
    return {.title = "dialog",
            .width = k_width,
            .height = k_height,
            .position = std::pair{0, 0},
            .decorated = false};
  }
  void SetUp() override {
    tov::test::GlWindowTest::SetUp();
    forget_all_dialog_memory();
    inputs.window_width = k_width;
    inputs.own_title_bar = true;
    inputs.name = "content-test";
    inputs.title = "Content test";
    inputs.title_bar_height = 32;
    inputs.body_size = {300, 260};
    inputs.window = window_;
    inputs.rtl = false;
  }
  void TearDown() override {
    forget_all_dialog_memory();
    tov::test::GlWindowTest::TearDown();
  }

  DialogAnswer body(float width, float x, float y) {
    ++bodies;
    where = {x, y};
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    const auto axis = winui::mirror_axis();
    auto placed = [&](Rect r) { return axis ? Rect{*axis - r.right, r.top, *axis - r.left, r.bottom} : r; };
    winui::fill_rect(painter, {x, y, x + width, y + inputs.body_size.y}, winui::colour(theme::Role::window));
    for (int i = 0; i < 10; ++i) {
      const float top = y + 8 + 24 * float(i);
      const theme::Color band{std::uint8_t(40 + 20 * i), 120, std::uint8_t(220 - 18 * i), 255};
      winui::fill_rect(painter, placed({x + 8, top, x + 28, top + 18}), band);
      (void)winui::caption(painter, x + 36, top + 13, "Line " + std::to_string(i + 1),
                           winui::colour(theme::Role::text));
    }
    auto ok =
        winui::push_button(placed({x + 8, y + inputs.body_size.y - 30, x + 88, y + inputs.body_size.y - 7}),
                           "OK", winui::ButtonKind::default_, true);
    return ok.clicked ? DialogAnswer::done : DialogAnswer::none;
  }

  // One frame of the window; its answer.
  DialogAnswer frame(text::RgbaImage* shot = nullptr) {
    DialogAnswer answer = DialogAnswer::none;
    viewport_->frame(*window_, [&](viewport::NativeWindow&) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
      ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
      ImGui::Begin("dialog", nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollWithMouse);
      const ImVec2 size = ImGui::GetIO().DisplaySize;
      winui::fill_rect(*ImGui::GetWindowDrawList(), {0, 0, size.x, size.y},
                       winui::colour(theme::Role::window));
      answer = fit_dialog_content(inputs, {0, 0, size.x, size.y},
                                  [this](float w, float x, float y) { return body(w, x, y); });
      ImGui::End();
      ImGui::PopStyleVar(2);
    });
    if (shot)
      *shot = viewport_->read_pixels(*window_);
    viewport_->present(*window_);
    return answer;
  }
  text::RgbaImage shoot(int frames = 3) {
    text::RgbaImage image;
    for (int i = 0; i < frames; ++i)
      (void)frame(i + 1 == frames ? &image : nullptr);
    return image;
  }
  void pointer(double x, double y, bool down) {
    window_->input = {};
    window_->input.inside = true;
    window_->input.cursor_x = x;
    window_->input.cursor_y = y;
    window_->input.down[0] = down;
    window_->input.pressed[0] = down;
  }
  // The answers of the frames of a click at (x, y): moved there, pressed,
  // released.
  std::vector<DialogAnswer> click(double x, double y) {
    std::vector<DialogAnswer> answers;
    for (bool down : {false, true, false}) {
      pointer(x, y, down);
      answers.push_back(frame());
    }
    window_->input = {};
    return answers;
  }
  void wheel(double x, double y, float notches) {
    pointer(x, y, false);
    theme::ContextScope scope(window_->context());
    ImGui::GetIO().MouseWheel += notches;
  }

  ContentInputs inputs;
  int bodies = 0;
  ImVec2 where;
};

TEST_F(DialogContent, ABodyLargerThanItsWindowScrollsAndStaysScrolled) {
  check(shoot(), "dialog_content_pane_top");
  EXPECT_EQ(where.x, 0);
  EXPECT_EQ(where.y, 32) << "under the title bar";
  // Two notches down: 96 points of the 127 the body is taller than its view.
  wheel(100, 100, -2);
  const text::RgbaImage scrolled = shoot();
  EXPECT_EQ(where.y, 32 - 96);
  const DialogMemory& memory = dialog_memory("content-test");
  ASSERT_TRUE(memory.pane);
  EXPECT_EQ(memory.pane->y, 96);
  check(scrolled, "dialog_content_pane_scrolled");
  (void)shoot(5);
  EXPECT_EQ(memory.pane->y, 96);
  EXPECT_EQ(where.y, 32 - 96);
  // A third notch reaches the end (127); the body's OK button, 230..253
  // down the body, is clicked where the pane shows it.
  wheel(100, 100, -1);
  (void)shoot(2);
  EXPECT_EQ(memory.pane->y, 127);
  EXPECT_EQ(click(48, 32 - 127 + 241).back(), DialogAnswer::done);
}

TEST_F(DialogContent, CloseAnswersClosedInTheFrameOfTheClickMinimizeDoesNot) {
  inputs.minimize = true;
  inputs.body_size = {240, 150};
  dialog_memory("content-test").native_ready = true;
  (void)shoot(2);
  ASSERT_TRUE(window_->caption_areas) << "the bar's areas handed to the window once it is ready";
  const auto& areas = *window_->caption_areas;
  ASSERT_EQ(areas.hit_rects.size(), 2u);
  EXPECT_EQ(areas.height, 32);
  const auto centre = [](const viewport::CaptionAreas::PixelRect& r) {
    return std::pair{double(r[0] + r[2]) / 2, double(r[1] + r[3]) / 2};
  };
  const auto [mx, my] = centre(areas.hit_rects[1]);
  EXPECT_EQ(click(mx, my),
            (std::vector<DialogAnswer>{DialogAnswer::none, DialogAnswer::none, DialogAnswer::none}));
  const int before = bodies;
  const auto [cx, cy] = centre(areas.hit_rects[0]);
  EXPECT_EQ(click(cx, cy),
            (std::vector<DialogAnswer>{DialogAnswer::none, DialogAnswer::none, DialogAnswer::dismissed}));
  EXPECT_EQ(bodies, before + 3) << "the body drew in the frame of the click too";
}

TEST_F(DialogContent, WithoutAReadyWindowTheBarWorksButNoAreasAreHandedOver) {
  inputs.body_size = {240, 150};
  dialog_memory("content-test").native_ready = true;
  (void)shoot(1);
  ASSERT_TRUE(window_->caption_areas);
  const auto close = window_->caption_areas->hit_rects.at(0);
  window_->caption_areas.reset();
  dialog_memory("content-test").native_ready = false;
  (void)shoot(2);
  EXPECT_FALSE(window_->caption_areas);
  EXPECT_EQ(click((close[0] + close[2]) / 2.0, 16).back(), DialogAnswer::dismissed);
}

TEST_F(DialogContent, TheZoomKeysAskTheWholeProgramForTheNextSize) {
  inputs.body_size = {240, 150};
  (void)winui::take_asked_zoom();
  (void)shoot(1);
  glfwFocusWindow(window_->glfw());
  ASSERT_TRUE(tov::test::wait_until([&] {
    viewport_->poll();
    return glfwGetWindowAttrib(window_->glfw(), GLFW_FOCUSED) == GLFW_TRUE;
  }));
  struct Case {
    const char* keys;
    float zoom; // from 100 per cent
  } cases[] = {{"ctrl+equal", 1.25F}, {"ctrl+minus", 0}, {"ctrl+0", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    xvfb_.xdotool(std::string("key --clearmodifiers ") + c.keys);
    std::optional<float> asked;
    // The key's press is seen within a few frames of the event's arrival.
    for (int i = 0; i < 20 && !asked; ++i) {
      viewport_->poll();
      (void)frame();
      asked = winui::take_asked_zoom();
    }
    if (c.zoom == 0)
      EXPECT_FALSE(asked) << "the size stays at 100 per cent";
    else
      EXPECT_EQ(asked, c.zoom);
  }
}

TEST_F(DialogContent, RightToLeftMirrorsTheTitleBarOverTheWindowAndTheBodyInItsBox) {
  inputs.rtl = true;
  inputs.body_size = {180, 150};
  dialog_memory("content-test").native_ready = true;
  const text::RgbaImage image = shoot();
  ASSERT_TRUE(window_->caption_areas);
  EXPECT_LT(window_->caption_areas->hit_rects[0][0], 50) << "Close at the window's left end";
  EXPECT_EQ(where.x, 0) << "the body's box at the area's left corner, mirrored inside it";
  check(image, "dialog_content_rtl");
}

} // namespace
} // namespace tov::dialogs
