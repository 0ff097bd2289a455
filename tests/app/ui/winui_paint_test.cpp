// The widgets' painting layer and push buttons without a window: a toolkit
// context of our own runs frames, and the tests read the meshes and the
// responses it gives.
#include <functional>
#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include <imgui_internal.h>

#include "app/host/window_theme.hpp"
#include "app/theme/builtin.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/button.hpp"
#include "app/winui/check.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/row_list.hpp"
#include "app/winui/text.hpp"
#include "winui_frame.hpp"

namespace tov::winui {
namespace {

const theme::Color k_ink{10, 20, 30, 255};

// The rectangles of the frame's fills, each four vertices (top-left,
// top-right, bottom-left, bottom-right), in painting order.
std::vector<Rect> fills(const std::vector<ImDrawVert>& vertices) {
  std::vector<Rect> out;
  for (std::size_t i = 0; i + 3 < vertices.size(); i += 4)
    out.push_back({vertices[i].pos.x, vertices[i].pos.y, vertices[i + 3].pos.x, vertices[i + 3].pos.y});
  return out;
}

// Whether a tooltip was shown in the last frame.
bool tooltip_shown() {
  const ImGuiWindow* w = ImGui::FindWindowByName("##Tooltip_00");
  return w && w->Active;
}

TEST_F(Frame, FillRectSnapsToPixelsAndNeverVanishes) {
  struct Case {
    Rect rect;
    float scale;
    Rect want;
    std::size_t vertices;
  };
  const Case cases[] = {
      {{10, 20, 30, 21}, 1, {10, 20, 30, 21}, 4},
      // A sliver still covers one physical pixel at 1.25 pixels per point.
      {{10.1F, 10.1F, 10.2F, 10.2F}, 1.25F, {10.4F, 10.4F, 11.2F, 11.2F}, 4},
      {{10.3F, 5.6F, 20.4F, 6.4F}, 1, {10, 6, 20, 7}, 4},
  };
  for (const auto& c : cases) {
    frame([&](ImDrawList& painter) { fill_rect(painter, c.rect, k_ink); }, c.scale);
    ASSERT_EQ(vertices_.size(), c.vertices);
    const Rect got = painted();
    EXPECT_NEAR(got.left, c.want.left, 1e-4);
    EXPECT_NEAR(got.top, c.want.top, 1e-4);
    EXPECT_NEAR(got.right, c.want.right, 1e-4);
    EXPECT_NEAR(got.bottom, c.want.bottom, 1e-4);
  }
  // An empty rectangle paints nothing visible.
  frame([&](ImDrawList& painter) { fill_rect(painter, {10, 10, 10, 10}, k_ink); });
  EXPECT_EQ(painted().width(), 0);
}

TEST_F(Frame, MirroredRegionsMapCellsSpansAndNest) {
  EXPECT_EQ(mirror_axis(), std::nullopt);
  {
    auto rtl = push_mirror(true, 100, 300);
    EXPECT_EQ(mirror_axis(), 400);
    // A cell at the region's left lands at its right edge.
    frame([&](ImDrawList& painter) { pixel(painter, 100, 5, k_ink); });
    EXPECT_EQ(painted(), (Rect{299, 5, 300, 6}));
    frame([&](ImDrawList& painter) { pixel_line(painter, 110, 7, 160, 7, k_ink); });
    EXPECT_EQ(painted(), (Rect{239, 7, 290, 8}));
    EXPECT_EQ(column_text_x(110, 160), (std::pair{246.0F, 284.0F}));
    {
      auto ltr = push_mirror(false, 0, 50);
      EXPECT_EQ(mirror_axis(), std::nullopt);
      frame([&](ImDrawList& painter) { pixel(painter, 100, 5, k_ink); });
      EXPECT_EQ(painted(), (Rect{100, 5, 101, 6}));
    }
    EXPECT_EQ(mirror_axis(), 400);
  }
  EXPECT_EQ(mirror_axis(), std::nullopt);
}

TEST(AccessLabel, TheFirstMarkNamesTheKey) {
  struct Case {
    std::string_view label;
    AccessLabel want;
  };
  const Case cases[] = {
      {"&Open", {"Open", 0}},
      {"Sa&ve as", {"Save as", 2}},
      {"Save&", {"Save&", std::nullopt}},
      {"Fish && chips", {"Fish & chips", 5}},
      {"Plain", {"Plain", std::nullopt}},
      {"", {"", std::nullopt}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(access_label(c.label), c.want) << c.label;
}

TEST(ButtonColours, EdgesByKindLookAndState) {
  using theme::Role;
  const theme::Palette& p = theme::classic_theme().light;
  // Normal at rest: the plain face and edges.
  auto rest = button_colours(ButtonKind::normal, ButtonState::normal, p, ButtonLook::fluent);
  EXPECT_EQ(rest, (ButtonColours{p[Role::button], p[Role::button_border], p[Role::button_bottom],
                                 p[Role::button_text]}));
  // Pressed: its bottom edge is its edge.
  auto pressed = button_colours(ButtonKind::normal, ButtonState::pressed, p, ButtonLook::fluent);
  EXPECT_EQ(pressed.edge_bottom, pressed.edge);
  EXPECT_EQ(pressed.face, p[Role::button_pressed]);
  EXPECT_EQ(pressed.text, p[Role::button_text_pressed]);
  // Aero and breeze light a hot button's edges with the accent; fluent not.
  EXPECT_EQ(button_colours(ButtonKind::normal, ButtonState::hot, p, ButtonLook::aero).edge, p[Role::accent]);
  EXPECT_EQ(button_colours(ButtonKind::normal, ButtonState::hot, p, ButtonLook::fluent).edge,
            p[Role::button_border]);
  // Oressa's default button is the accent pill; fluent's has default edges.
  auto pill = button_colours(ButtonKind::default_, ButtonState::normal, p, ButtonLook::oressa);
  EXPECT_EQ(pill.face, p[Role::button_accent]);
  EXPECT_EQ(pill.edge_bottom, p[Role::button_accent_bottom]);
  EXPECT_EQ(button_colours(ButtonKind::default_, ButtonState::normal, p, ButtonLook::fluent).edge,
            p[Role::button_default_border]);
  auto off = button_colours(ButtonKind::disabled, ButtonState::disabled, p, ButtonLook::fluent);
  EXPECT_EQ(off.text, p[Role::text_disabled]);
  EXPECT_EQ(off.edge, p[Role::button_disabled_border]);
}

TEST_F(Frame, EnterOnAFocusedButtonClicksItOnceAndIsTaken) {
  Response first;
  bool enter_seen_after = true;
  const Rect rect{20, 20, 95, 43};
  // Focus it with a pointer click (from the window's second frame, when it
  // is under the pointer).
  ImGuiIO& io = ImGui::GetIO();
  frame([&](ImDrawList&) { push_button(rect, "OK", ButtonKind::normal, false); });
  io.MousePos = ImVec2(30, 30);
  io.MouseDown[0] = true;
  frame([&](ImDrawList&) { push_button(rect, "OK", ButtonKind::normal, false); });
  io.MouseDown[0] = false;
  frame([&](ImDrawList&) { first = push_button(rect, "OK", ButtonKind::normal, false); });
  EXPECT_TRUE(first.clicked);
  io.MousePos = ImVec2(-1, -1);
  io.KeysDown[257] = true;
  Response by_enter;
  frame([&](ImDrawList&) {
    by_enter = push_button(rect, "OK", ButtonKind::normal, false);
    enter_seen_after = ImGui::IsKeyPressed(257);
  });
  io.KeysDown[257] = false;
  EXPECT_TRUE(by_enter.focused);
  EXPECT_TRUE(by_enter.clicked);
  EXPECT_TRUE(by_enter.took_enter);
  EXPECT_FALSE(enter_seen_after) << "the dialog's default action would run as well";
}

// A hand on a mouse holds a button down for a tenth of a second or more,
// and the window draws frames meanwhile (one comes at once after the press):
// the control stays pressed through them, and its release is one click.
TEST_F(Frame, APressHeldOverSeveralFramesIsOneClickAtItsRelease) {
  struct Case {
    const char* control;
    ImVec2 at;
    std::function<bool()> draw; // one frame's control: clicked in it
  };
  bool checked = false;
  RowListState list;
  const std::vector<Case> cases = {
      {"push button",
       {30, 30},
       [] {
         return push_button(Rect{20, 20, 95, 43}, "OK", ButtonKind::normal, false).clicked;
       }},
      {"check box",
       {60, 25},
       [&] {
         const bool before = checked;
         check_box(20, 20, checked, "Start at once", true);
         return checked != before;
       }},
      {"row of a list",
       {60, 42},
       [&] {
         const std::optional<std::size_t> before = list.selected;
         (void)row_list({20, 20, 200, 100}, 3, 20, list, "programs", "Programs", [](const RowPaint&) {});
         return list.selected == 1 && before != 1;
       }},
  };
  ImGuiIO& io = ImGui::GetIO();
  for (const Case& c : cases) {
    io.MousePos = c.at;
    frame([&](ImDrawList&) { (void)c.draw(); });
    int clicks = 0;
    io.MouseDown[0] = true;
    for (int held = 0; held < 4; ++held)
      frame([&](ImDrawList&) { clicks += c.draw() ? 1 : 0; });
    EXPECT_EQ(clicks, 0) << c.control << ": a click before the release";
    io.MouseDown[0] = false;
    frame([&](ImDrawList&) { clicks += c.draw() ? 1 : 0; });
    frame([&](ImDrawList&) { clicks += c.draw() ? 1 : 0; });
    EXPECT_EQ(clicks, 1) << c.control;
  }
  EXPECT_TRUE(checked);
  EXPECT_EQ(list.selected, 1U);
}

TEST_F(Frame, AltWithTheAccessKeyClicksAndADisabledButtonNever) {
  ImGuiIO& io = ImGui::GetIO();
  io.KeyAlt = true;
  io.KeysDown['V'] = true;
  Response save, off;
  frame([&](ImDrawList&) {
    off = push_button({20, 50, 95, 73}, "Sa&ve too", ButtonKind::disabled, false);
    save = push_button({20, 20, 95, 43}, "Sa&ve", ButtonKind::normal, false);
  });
  EXPECT_TRUE(save.clicked);
  EXPECT_FALSE(off.clicked);
  io.KeysDown['V'] = false;
  io.KeyAlt = false;
}

TEST_F(Frame, CheckBoxesToggleFromTheirLabelAndSpaceButNotEnter) {
  ImGuiIO& io = ImGui::GetIO();
  bool value = false;
  bool off_value = false;
  auto draw = [&] {
    check_box(20, 20, value, "Start at once", true);
    check_box(20, 50, off_value, "Never", false);
  };
  // A click on the label (x 20 + 16 + ...) toggles; the disabled one never.
  for (float y : {55.0F, 25.0F}) {
    io.MousePos = ImVec2(60, y);
    io.MouseDown[0] = true;
    frame([&](ImDrawList&) { draw(); });
    io.MouseDown[0] = false;
    frame([&](ImDrawList&) { draw(); });
  }
  EXPECT_TRUE(value);
  EXPECT_FALSE(off_value);
  // Now focused: Enter leaves it alone, Space flips it.
  io.MousePos = ImVec2(-1, -1);
  io.KeysDown[257] = true;
  frame([&](ImDrawList&) { draw(); });
  io.KeysDown[257] = false;
  frame([&](ImDrawList&) { draw(); });
  EXPECT_TRUE(value);
  io.KeyMap[ImGuiKey_Space] = 32;
  io.KeysDown[32] = true;
  frame([&](ImDrawList&) { draw(); });
  io.KeysDown[32] = false;
  EXPECT_FALSE(value);
}

TEST_F(Frame, ARightToLeftCheckBoxSitsAtTheRight) {
  auto rtl = push_mirror(true, 0, 400);
  bool value = false;
  frame([&](ImDrawList&) { check_box(20, 20, value, "", true); });
  // The box (13 points from logical x 20) lands at 367..380.
  EXPECT_NEAR(painted().right, 380, 1.0); // the outline's soft edge may reach half a point out
  EXPECT_NEAR(painted().left, 367, 1.0);
}

TEST_F(Frame, RadioArrowsWrapAndSkipDisabledButtons) {
  ImGuiIO& io = ImGui::GetIO();
  io.KeyMap[ImGuiKey_DownArrow] = 264;
  io.KeyMap[ImGuiKey_UpArrow] = 265;
  io.KeyMap[ImGuiKey_LeftArrow] = 263;
  io.KeyMap[ImGuiKey_RightArrow] = 262;
  std::size_t selected = 2;
  const bool enabled[] = {true, false, true};
  std::optional<std::size_t> moved;
  auto draw = [&] {
    std::vector<Response> group;
    for (std::size_t i = 0; i < 3; ++i)
      group.push_back(radio_button(20, 20 + 20 * float(i), selected == i, "Choice", enabled[i]));
    moved = radio_group_arrows(group);
    if (moved)
      selected = *moved;
  };
  // Focus the last one with the pointer (after a first frame: a window is
  // under the pointer only from its second frame on).
  frame([&](ImDrawList&) { draw(); });
  io.MousePos = ImVec2(25, 65);
  io.MouseDown[0] = true;
  frame([&](ImDrawList&) { draw(); });
  io.MouseDown[0] = false;
  frame([&](ImDrawList&) { draw(); });
  io.MousePos = ImVec2(-1, -1);
  struct Step {
    int key;
    std::size_t want;
  };
  // Down from the last wraps to the first; Up from the first skips the
  // disabled middle one back to the last.
  for (Step step : {Step{264, 0}, Step{265, 2}, Step{263, 0}}) {
    io.KeysDown[step.key] = true;
    frame([&](ImDrawList&) { draw(); });
    io.KeysDown[step.key] = false;
    ASSERT_TRUE(moved) << step.key;
    EXPECT_EQ(selected, step.want) << step.key;
    frame([&](ImDrawList&) { draw(); });
  }
}

// A group box's line look leaves the title's cells open, also where the
// title sits mirrored; the card look covers its outline there with the
// window colour.
TEST_F(Frame, GroupFrameOpensWhereItsTitleIs) {
  struct Case {
    const char* name;
    bool rtl;
    Rect rect;
    std::optional<std::pair<float, float>> gap;
    std::vector<Rect> want;
  };
  const Case cases[] = {
      {"no title", false, {10, 20, 110, 80}, std::nullopt,
       {{10, 20, 110, 21}, {10, 20, 11, 80}, {109, 20, 110, 80}, {10, 79, 110, 80}}},
      {"titled", false, {10, 20, 110, 80}, std::pair{18.0F, 40.0F},
       {{10, 20, 18, 21}, {41, 20, 110, 21}, {10, 20, 11, 80}, {109, 20, 110, 80}, {10, 79, 110, 80}}},
      // Axis 400: the title's cells 18..40 lie at 359..381 on the screen.
      {"mirrored", true, {290, 20, 390, 80}, std::pair{18.0F, 40.0F},
       {{290, 20, 359, 21}, {382, 20, 390, 21}, {290, 20, 291, 80}, {389, 20, 390, 80}, {290, 79, 390, 80}}},
  };
  for (const Case& c : cases) {
    auto mirror = push_mirror(c.rtl, 0, 400);
    frame([&](ImDrawList& painter) { group_frame(painter, c.rect, c.gap); });
    EXPECT_EQ(fills(vertices_), c.want) << c.name;
  }

  theme::install_theme(*theme::builtin_theme("oressa"));
  ImU32 window = 0;
  frame([&](ImDrawList& painter) {
    window = to_imgui(colour(theme::Role::window));
    group_frame(painter, {10, 20, 110, 80}, std::pair{18.0F, 40.0F});
  });
  theme::install_theme(theme::classic_theme());
  // The window colour over the outline: (lo - 2, y0 - 1, hi + 3, y0 + 2).
  ASSERT_GE(vertices_.size(), 4U);
  const std::vector<ImDrawVert> last(vertices_.end() - 4, vertices_.end());
  EXPECT_EQ(fills(last), (std::vector<Rect>{{16, 19, 43, 22}}));
  EXPECT_EQ(last[0].col, window);
}

// A label is cut 6 points before the visible edge (in reading direction),
// and in fit mode 1 also 5 points before the limit; one that fits exactly
// is whole.
TEST_F(Frame, CheckLabelsAreCutBeforeTheVisibleEdge) {
  const std::string long_label = "Start the download at once when it is added to the list";
  struct Case {
    const char* name;
    bool rtl;
    float clip_left, clip_right;
    int mode;
    float limit;
    float room;
  };
  const Case cases[] = {
      {"visible edge", false, 0, 150, 0, 0, 150 - 6 - 36},
      {"mirrored", true, 250, 400, 0, 0, 400 - 250 - 6 - 36},
      {"limit", false, 0, 150, 1, 100, 100 - 5 - 36},
      {"limit beyond the edge", false, 0, 150, 1, 300, 150 - 6 - 36},
      {"limit ignored in mode 0", false, 0, 150, 0, 60, 150 - 6 - 36},
  };
  for (const Case& c : cases) {
    auto mirror = push_mirror(c.rtl, 0, 400);
    FittedLabel got;
    frame([&](ImDrawList& painter) {
      painter.PushClipRect(ImVec2(c.clip_left, 0), ImVec2(c.clip_right, 300));
      got = fit_label(painter, 36, long_label, c.mode, c.limit);
      painter.PopClipRect();
    });
    EXPECT_TRUE(got.cut) << c.name;
    EXPECT_TRUE(got.shown.ends_with("...")) << c.name;
    EXPECT_LE(layout_text(dialog_font(), got.shown), c.room) << c.name;
    // One more character would not have fitted.
    const std::string longer = long_label.substr(0, got.shown.size() - 2) + "...";
    EXPECT_GT(layout_text(dialog_font(), longer), c.room) << c.name;
  }
  const float w = layout_text(dialog_font(), "Exactly");
  FittedLabel exact;
  frame([&](ImDrawList& painter) {
    painter.PushClipRect(ImVec2(0, 0), ImVec2(36 + w + 6, 300));
    exact = fit_label(painter, 36, "Exactly", 0, 0);
    painter.PopClipRect();
  });
  EXPECT_EQ(exact, (FittedLabel{"Exactly", false}));
}

// A cut check box label shows its whole text under the pointer; a whole one
// shows no tooltip.
TEST_F(Frame, ACutCheckBoxLabelShowsItsWholeTextUnderThePointer) {
  ImGuiIO& io = ImGui::GetIO();
  bool value = false;
  for (const char* label : {"Short", "Start the download at once when it is added to the list"}) {
    io.MousePos = ImVec2(60, 26);
    for (int i = 0; i < 2; ++i)
      frame([&](ImDrawList& painter) {
        painter.PushClipRect(ImVec2(0, 0), ImVec2(150, 300));
        check_box(20, 20, value, label, true);
        painter.PopClipRect();
      });
    EXPECT_EQ(tooltip_shown(), std::string_view(label) != "Short") << label;
  }
  io.MousePos = ImVec2(-1, -1);
}

// A list row's check square flips on a click (also 2 points outside the
// box) and leaves the keyboard focus where it was: Tab passes over it.
TEST_F(Frame, CheckSquaresToggleOnClickAndNeverTakeTheFocus) {
  // As every window of the program is set up.
  theme::setup_context(*context_);
  keep_tab_order(*context_);
  ImGuiIO& io = ImGui::GetIO();
  bool box = false, square = false;
  bool square_clicked = false;
  Response box_response, after;
  auto draw = [&] {
    box_response = check_box(20, 20, box, "Box", true);
    square_clicked = check_square(20, 50, square, "Row one", "rows", 1) || square_clicked;
    after = push_button({20, 80, 95, 103}, "After", ButtonKind::normal, false);
  };
  auto click = [&](float x, float y) {
    io.MousePos = ImVec2(x, y);
    frame([&](ImDrawList&) { draw(); }); // the pointer over the window first
    io.MouseDown[0] = true;
    frame([&](ImDrawList&) { draw(); });
    io.MouseDown[0] = false;
    frame([&](ImDrawList&) { draw(); });
  };
  auto tab = [&] {
    io.KeysDown[258] = true;
    frame([&](ImDrawList&) { draw(); });
    io.KeysDown[258] = false;
    frame([&](ImDrawList&) { draw(); });
    frame([&](ImDrawList&) { draw(); });
  };
  frame([&](ImDrawList&) { draw(); });
  tab();
  ASSERT_TRUE(box_response.focused) << "the first Tab stops on the box";
  click(34, 56); // 1 point right of the square
  EXPECT_TRUE(square);
  EXPECT_TRUE(square_clicked);
  EXPECT_TRUE(box_response.focused) << "the click on the square kept the focus on the box";
  EXPECT_FALSE(box) << "the box itself was not clicked";
  click(38, 56); // 5 points right of the square: nothing
  EXPECT_TRUE(square);
  io.MousePos = ImVec2(-1, -1);
  tab();
  EXPECT_TRUE(after.focused) << "Tab went from the box past the square";
}

// A caption made clickable flips its value; the rect is mirrored.
TEST_F(Frame, ACaptionTogglesItsValueWhereItIsPainted) {
  ImGuiIO& io = ImGui::GetIO();
  bool value = false;
  auto rtl = push_mirror(true, 0, 400);
  for (float x : {50.0F, 350.0F}) {
    io.MousePos = ImVec2(x, 25);
    io.MouseDown[0] = true;
    frame([&](ImDrawList&) { toggle_on_click({20, 20, 100, 33}, "start", value); });
    io.MouseDown[0] = false;
    frame([&](ImDrawList&) { toggle_on_click({20, 20, 100, 33}, "start", value); });
  }
  // Logical 20..100 is 300..380 on the screen: only the second click hit.
  EXPECT_TRUE(value);
  io.MousePos = ImVec2(-1, -1);
}

// A link is clicked by the pointer and, once focused, by Space; under the
// pointer it shows the hand.
TEST_F(Frame, ALinkIsClickedByThePointerAndTheKeyboard) {
  ImGuiIO& io = ImGui::GetIO();
  io.KeyMap[ImGuiKey_Space] = 32;
  bool clicked = false;
  auto draw = [&] { clicked = link(20, 20, "Open the log folder", "log") || clicked; };
  io.MousePos = ImVec2(30, 15);
  frame([&](ImDrawList&) { draw(); }); // the pointer over the window first
  frame([&](ImDrawList&) { draw(); });
  EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
  io.MouseDown[0] = true;
  frame([&](ImDrawList&) { draw(); });
  io.MouseDown[0] = false;
  frame([&](ImDrawList&) { draw(); });
  EXPECT_TRUE(clicked);
  clicked = false;
  io.MousePos = ImVec2(-1, -1);
  frame([&](ImDrawList&) { draw(); });
  EXPECT_NE(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
  io.KeysDown[32] = true;
  frame([&](ImDrawList&) { draw(); });
  io.KeysDown[32] = false;
  EXPECT_TRUE(clicked) << "Space on the focused link";
}

// An English label gets its access mark where the caller asks; Alt with that
// letter clicks the button.
TEST_F(Frame, AnEnglishButtonLabelGetsItsAccessMark) {
  ImGuiIO& io = ImGui::GetIO();
  io.KeyAlt = true;
  io.KeysDown['L'] = true;
  Response later, plain, past_end;
  frame([&](ImDrawList&) {
    later = button({20, 20, 120, 43}, "Download later", ButtonKind::normal, false, true, 9);
    plain = button({20, 50, 120, 73}, "Later", ButtonKind::normal, false);
    past_end = button({20, 80, 120, 103}, "Open", ButtonKind::normal, false, true, 40);
  });
  io.KeysDown['L'] = false;
  io.KeyAlt = false;
  EXPECT_TRUE(later.clicked);
  EXPECT_FALSE(plain.clicked) << "no mark asked for";
  EXPECT_FALSE(past_end.clicked);
}

// Focus cues follow the keyboard also through frames where nothing asks:
// a Tab from no focus at all shows them when the focus lands a frame later;
// a click hides them, F6 alone brings them back.
TEST_F(Frame, FocusCuesFollowKeysAndClicksInFramesNobodyAsks) {
  ImGuiIO& io = ImGui::GetIO();
  struct Step {
    const char* name;
    int key;    // held through the frame, 0 for none
    bool click;
    std::optional<bool> asked; // the answer when asked in this frame
  };
  const Step steps[] = {
      {"at rest", 0, false, false},
      {"Tab, nobody asks", 258, false, std::nullopt},
      {"the frame after", 0, false, true},
      {"a click, nobody asks", 0, true, std::nullopt},
      {"after the click", 0, false, false},
      {"Escape is no navigation", 256, false, false},
      {"F6", 295, false, true},
      {"still on", 0, false, true},
  };
  for (const Step& step : steps) {
    if (step.key)
      io.KeysDown[step.key] = true;
    io.MouseDown[0] = step.click;
    std::optional<bool> got;
    frame([&](ImDrawList&) {
      if (step.asked)
        got = keyboard_in_use();
    });
    if (step.key)
      io.KeysDown[step.key] = false;
    io.MouseDown[0] = false;
    EXPECT_EQ(got, step.asked) << step.name;
  }
}

} // namespace
} // namespace tov::winui
