// The title bar's geometry and its buttons, drawn in a toolkit context
// without a window: where each caption look puts its slots, icon area and
// title room, left to right and mirrored; which clicks count; and how the
// native side reads the geometry back (hit areas in pixels, what a press at
// a point means).
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "app/chrome/title_bar.hpp"
#include "app/chrome/window_caption.hpp"
#include "app/host/caption_frame.hpp"
#include "app/theme/builtin.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/access.hpp"
#include "app/winui/paint.hpp"
#include "input_frame.hpp"

namespace tov::chrome {
namespace {

using winui::Rect;

const CaptionButtonSpec k_three[] = {
    {CaptionButton::close, true}, {CaptionButton::maximize, true}, {CaptionButton::minimize, true}};

class TitleBar : public winui::InputFrame {
protected:
  ~TitleBar() override { theme::install_theme(theme::classic_theme()); }
  void look(const char* id) { theme::install_theme(*theme::builtin_theme(id)); }

  // One frame with the bar drawn (mirrored when `rtl`); gives its layout.
  TitleBarLayout draw(Rect bar, std::span<const CaptionButtonSpec> buttons, bool rtl = false) {
    TitleBarLayout layout;
    body = [&] {
      auto mirror = winui::push_mirror(rtl, bar.left, bar.right);
      layout = title_bar(bar, "Kestrun Download Manager 0.5.2", buttons);
    };
    frame();
    body = nullptr;
    return layout;
  }
};

// The caption looks of the themes, one row each.
TEST_F(TitleBar, StylesFollowTheCaptionControl) {
  struct Case {
    std::uint8_t control;
    float button, close, margin;
    std::optional<float> round;
    bool icon, centred, bold, invert, attach;
    CaptionFace face;
  };
  const Case cases[] = {
      {0, 46, 46, 0, {}, true, false, false, false, false, CaptionFace::flat},
      {1, 46, 46, 0, {}, true, true, false, false, false, CaptionFace::flat},
      {2, 30, 30, 4, 24, false, true, true, false, false, CaptionFace::flat},
      {3, 26, 26, 4, 18, true, true, false, true, false, CaptionFace::flat},
      {4, 23, 23, 5, {}, true, false, true, false, false, CaptionFace::luna},
      {5, 27, 46, 6, {}, true, false, false, false, true, CaptionFace::aero},
      {6, 23, 23, 8, {}, false, true, false, false, false, CaptionFace::aqua},
      {200, 46, 46, 0, {}, true, false, false, false, false, CaptionFace::flat},
  };
  for (const Case& c : cases) {
    const CaptionStyle s = caption_style_of(c.control);
    SCOPED_TRACE(int(c.control));
    EXPECT_EQ(s.button_width, c.button);
    EXPECT_EQ(s.close_width, c.close);
    EXPECT_EQ(s.edge_margin, c.margin);
    EXPECT_EQ(s.round_hover, c.round);
    EXPECT_EQ(s.show_icon, c.icon);
    EXPECT_EQ(s.centre_title, c.centred);
    EXPECT_EQ(s.bold_title, c.bold);
    EXPECT_EQ(s.invert_glyph, c.invert);
    EXPECT_EQ(s.attach_top, c.attach);
    EXPECT_EQ(s.face, c.face);
  }
  EXPECT_EQ(caption_style_of(4).face_width, 21);
  EXPECT_EQ(caption_style_of(5).face_height, 20);
  EXPECT_EQ(caption_style_of(6).face_width, 15);
}

// Slots from the outer end inwards, and the icon area at the start edge.
TEST_F(TitleBar, SlotsAndIconAreaByLookAndDirection) {
  struct Case {
    const char* theme;
    bool rtl;
    std::vector<Rect> slots;
    Rect icon;
  };
  const Case cases[] = {
      {"classic", false, {{954, 0, 1000, 32}, {908, 0, 954, 32}, {862, 0, 908, 32}}, {0, 0, 32, 32}},
      {"classic", true, {{0, 0, 46, 32}, {46, 0, 92, 32}, {92, 0, 138, 32}}, {968, 0, 1000, 32}},
      {"aero", false, {{948, 0, 994, 32}, {921, 0, 948, 32}, {894, 0, 921, 32}}, {0, 0, 32, 32}},
      {"aqua", false, {{969, 0, 992, 32}, {946, 0, 969, 32}, {923, 0, 946, 32}}, {0, 0, 0, 0}},
      {"adwaita", true, {{4, 0, 34, 32}, {34, 0, 64, 32}, {64, 0, 94, 32}}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.theme) + (c.rtl ? " rtl" : ""));
    look(c.theme);
    const TitleBarLayout layout = draw({0, 0, 1000, 32}, k_three, c.rtl);
    EXPECT_EQ(layout.hit_rects, c.slots);
    EXPECT_EQ(layout.icon_area, c.icon);
    EXPECT_EQ(layout.clicked, k_no_button);
  }
}

TEST_F(TitleBar, AnEmptyButtonListGivesNoSlots) {
  const TitleBarLayout layout = draw({0, 0, 400, 32}, {});
  EXPECT_TRUE(layout.hit_rects.empty());
  EXPECT_EQ(layout.clicked, k_no_button);
  EXPECT_EQ(layout.icon_area, (Rect{0, 0, 32, 32}));
}

// A click on an enabled button reports it; a disabled one keeps its slot
// but never reports a click; the Maximize flags of the native side are
// cleared by every call.
TEST_F(TitleBar, ClicksAndDisabledButtons) {
  const CaptionButtonSpec buttons[] = {{CaptionButton::close, false}, {CaptionButton::minimize, true}};
  const Rect bar{0, 0, 400, 32};
  std::uint8_t clicked = k_no_button;
  std::vector<Rect> slots;
  body = [&] {
    auto layout = title_bar(bar, "Downloads", buttons);
    slots = layout.hit_rects;
    if (layout.clicked != k_no_button)
      clicked = layout.clicked;
  };
  click(380, 16); // Close, disabled
  EXPECT_EQ(clicked, k_no_button);
  EXPECT_EQ(slots.size(), 2U);
  click(330, 16); // Minimize
  EXPECT_EQ(clicked, static_cast<std::uint8_t>(CaptionButton::minimize));

  max_button_native_state() = {true, true};
  frame();
  EXPECT_FALSE(max_button_native_state().hot);
  EXPECT_FALSE(max_button_native_state().pressed);
}

// Only the button that hides the window to the notification area is in the
// accessibility tree, as a button with its name; the other buttons and the
// title are left out.
TEST_F(TitleBar, OnlyTheTrayButtonIsDescribed) {
  const CaptionButtonSpec buttons[] = {{CaptionButton::close, true},
                                       {CaptionButton::maximize, true},
                                       {CaptionButton::minimize, true},
                                       {CaptionButton::to_tray, false}};
  body = [&] { (void)title_bar({0, 0, 400, 32}, "Downloads", buttons); };
  frames(2);
  std::vector<winui::AccessNode> shown;
  for (const winui::AccessNode& node : winui::access_tree(*context_))
    if (!node.hidden)
      shown.push_back(node);
  ASSERT_EQ(shown.size(), 1U);
  EXPECT_EQ(shown[0].role, winui::AccessRole::button);
  EXPECT_EQ(shown[0].label, "Hide to the notification area");
  EXPECT_FALSE(shown[0].enabled);
}

// Tab reaches the caption buttons (the first is the outer one); Enter and
// Space click the focused one.
TEST_F(TitleBar, KeyboardClicksTheFocusedButton) {
  std::vector<std::uint8_t> clicked;
  body = [&] {
    auto layout = title_bar({0, 0, 400, 32}, "Downloads", k_three);
    if (layout.clicked != k_no_button)
      clicked.push_back(layout.clicked);
  };
  frame();
  press(winui::tab);
  frames(2); // the focus moves a frame after the key
  press(winui::enter);
  press(32);
  ASSERT_EQ(clicked.size(), 2U);
  EXPECT_EQ(clicked[0], static_cast<std::uint8_t>(CaptionButton::close));
  EXPECT_EQ(clicked[1], static_cast<std::uint8_t>(CaptionButton::close));
}

TEST_F(TitleBar, InactiveCaptionFallsBackWhenTransparent) {
  look("luna"); // its own inactive colour
  EXPECT_FALSE(caption_colour(false) == caption_colour(true));
  look("metro"); // "caption.inactive" fully transparent
  EXPECT_TRUE(caption_colour(false) == caption_colour(true));
}

TEST_F(TitleBar, FadingScalesEveryChannel) {
  EXPECT_EQ(faded({200, 100, 10, 255}, 0.9F), (theme::Color{180, 90, 9, 230}));
  EXPECT_EQ(faded({255, 255, 255, 255}, 0.0F), (theme::Color{0, 0, 0, 0}));
}

// The geometry in pixels relative to the bar: rounded half away from zero,
// saturated, NaN as 0, the bar 32 points high.
TEST(CaptionAreas, ScaledToPixelsRelativeToTheBar) {
  TitleBarLayout layout;
  layout.hit_rects = {{954, 10, 1000, 42}, {std::nanf(""), 10, 1e12F, 42}};
  layout.icon_area = {0, 10, 32, 42};
  const auto areas = viewport::caption_areas(layout, 0, 10, 1.5F);
  EXPECT_EQ(areas.height, 48);
  ASSERT_EQ(areas.hit_rects.size(), 2U);
  EXPECT_EQ(areas.hit_rects[0], (viewport::CaptionAreas::PixelRect{1431, 0, 1500, 48}));
  EXPECT_EQ(areas.hit_rects[1][0], 0);
  EXPECT_EQ(areas.hit_rects[1][2], std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(areas.icon_area, (viewport::CaptionAreas::PixelRect{0, 0, 48, 48}));
}

// What a press means, edges first, then buttons, icon and caption.
TEST(CaptionAreas, WhatAPressMeans) {
  using viewport::CaptionHit;
  viewport::CaptionAreas areas;
  areas.height = 32;
  areas.hit_rects = {{954, 0, 1000, 32}};
  areas.icon_area = {0, 0, 32, 32};
  areas.resizable = true;
  struct Case {
    int x, y;
    bool maximized;
    CaptionHit want;
  };
  const Case cases[] = {
      {500, 16, false, CaptionHit::caption},    {970, 16, false, CaptionHit::client},
      {16, 16, false, CaptionHit::window_menu}, {500, 40, false, CaptionHit::client},
      {500, 1, false, CaptionHit::top},         {500, 1, true, CaptionHit::caption},
      {1, 1, false, CaptionHit::top_left},      {999, 1, false, CaptionHit::top_right},
      {999, 300, false, CaptionHit::right},     {1, 300, false, CaptionHit::left},
      {500, 599, false, CaptionHit::bottom},    {999, 599, false, CaptionHit::bottom_right},
      {1, 599, false, CaptionHit::bottom_left}, {970, 1, false, CaptionHit::top},
  };
  for (const Case& c : cases)
    EXPECT_EQ(viewport::caption_hit(areas, c.x, c.y, 1000, 600, c.maximized), c.want) << c.x << "," << c.y;
  areas.resizable = false;
  EXPECT_EQ(viewport::caption_hit(areas, 500, 1, 1000, 600, false), CaptionHit::caption);
  EXPECT_EQ(viewport::caption_hit(areas, 1, 300, 1000, 600, false), CaptionHit::client);
}

} // namespace
} // namespace tov::chrome
