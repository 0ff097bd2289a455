// Where the main window's regions go in each look, and the widths at which
// the details pane and the shell's side column move.

#include "app/mainwin/frame_layout.hpp"

#include <gtest/gtest.h>

namespace tov::main_window {
namespace {

TEST(FrameLayout, LookFollowsWorkspaceAndTheme) {
  EXPECT_EQ(look_of(false, true), MainWindowLook::classic);
  EXPECT_EQ(look_of(true, false), MainWindowLook::workspace);
  EXPECT_EQ(look_of(true, true), MainWindowLook::shell);
}

TEST(FrameLayout, ClassicWithAndWithoutThePanel) {
  const winui::Rect panel{0, 0, 930, 470};
  auto bare = frame_layout(MainWindowLook::classic, panel, false, std::nullopt);
  EXPECT_EQ(bare.list, (winui::Rect{6, 90, 923, 444}));
  EXPECT_EQ(bare.status_strip, (winui::Rect{0, 448, 930, 470}));
  EXPECT_FALSE(bare.side_panel);
  auto shown = frame_layout(MainWindowLook::classic, panel, true, 143);
  EXPECT_EQ(shown.content_top, 32);
  EXPECT_EQ(shown.side_panel, (winui::Rect{6, 122, 149, 443}));
  EXPECT_EQ(shown.list.left, 153);
  EXPECT_EQ(shown.list.top, 122);
  EXPECT_EQ(shown.menu_row, (winui::Rect{0, 32, 930, 52}));
}

TEST(FrameLayout, WorkspaceDetailsMoveBesideTheListAt760) {
  struct Case {
    float width;
    winui::Rect list;
    winui::Rect details;
  } cases[] = {
      // d = clamp(0.27 W, 222, 282), h = clamp(B - 26 - 94 - 50, 70, 99)
      {759, {12, 94, 747, 600 - 26 - 99 - 7}, {12, 600 - 26 - 99, 747, 574}},
      {760, {12, 94, 760 - 12 - 222 - 10, 574}, {760 - 12 - 222, 94, 748, 574}},
      {1200, {12, 94, 1200 - 12 - 282 - 10, 574}, {1200 - 12 - 282, 94, 1188, 574}},
  };
  for (const auto& c : cases) {
    auto f = frame_layout(MainWindowLook::workspace, {0, 0, c.width, 600}, false, std::nullopt);
    EXPECT_EQ(f.list, c.list) << c.width;
    EXPECT_EQ(f.details, c.details) << c.width;
  }
  // A short window keeps at least 70 points of details.
  auto low = frame_layout(MainWindowLook::workspace, {0, 0, 700, 200}, false, std::nullopt);
  EXPECT_EQ(low.details->height(), 70);
}

TEST(FrameLayout, ShellSideColumnFrom860) {
  auto narrow = frame_layout(MainWindowLook::shell, {0, 0, 859, 700}, false, std::nullopt);
  EXPECT_FALSE(narrow.details);
  EXPECT_EQ(narrow.hero_card->right, 859 - 16);
  EXPECT_FALSE(narrow.status_strip);
  auto wide = frame_layout(MainWindowLook::shell, {0, 0, 860, 700}, true, std::nullopt);
  EXPECT_EQ(wide.details, (winui::Rect{860 - 288, 32 + 76, 860 - 16, 700 - 16}));
  EXPECT_EQ(wide.list, (winui::Rect{17, 32 + 284, 860 - 304 - 1, 700 - 26}));
  EXPECT_EQ(wide.popup_offset, 6);
  EXPECT_EQ(shell_menu_row(wide, 0, 860, 100, 225), (winui::Rect{184, 52, 409, 72}));
}

// A window too short for the list under the hero card leaves the hero card
// out: the list card moves up into its place and the list keeps its rows.
TEST(FrameLayout, AShortShellLeavesTheHeroCardOutRatherThanTheList) {
  constexpr float least = 4 + 30 + 2 * 46; // the shell's header and two rows
  struct Case {
    float bottom;
    bool hero;
    float list_top;
  } cases[] = {
      {284 + 26 + least, true, 284},      // just room for both
      {284 + 26 + least - 1, false, 130}, // a point short: the list card moves up
      {300, false, 130},                  // the window's least height
      {720, true, 284},                   // as the window opens
  };
  for (const auto& c : cases) {
    const auto f = frame_layout(MainWindowLook::shell, {0, 0, 600, c.bottom}, false, std::nullopt, least);
    EXPECT_EQ(f.hero_card.has_value(), c.hero) << c.bottom;
    EXPECT_EQ(f.list.top, c.list_top) << c.bottom;
    EXPECT_EQ(f.list_card->top, c.list_top - 54) << c.bottom;
    EXPECT_EQ(f.list.bottom, c.bottom - 26) << c.bottom;
  }
  // Under the program's own title bar the same, 32 points lower.
  const auto barred = frame_layout(MainWindowLook::shell, {0, 0, 600, 332}, true, std::nullopt, least);
  EXPECT_FALSE(barred.hero_card);
  EXPECT_EQ(barred.list.top, 32 + 130);
}

// At the window's least width the menu titles would reach under the
// Scheduler button (R - 126): the row moves over the wordmark, and in a
// header narrower still over the program's icon, never under the buttons.
TEST(FrameLayout, ShellMenuRowKeepsClearOfTheIconButtons) {
  const auto layout = frame_layout(MainWindowLook::shell, {0, 0, 600, 400}, false, std::nullopt);
  struct Case {
    float right, left;
  } cases[] = {
      {184 + 300 + 138, 184}, // just fits after the wordmark
      {600, 62},              // at the least width: after the icon
      {62 + 300 + 138, 62},
      {62 + 300 + 137, 18}, // narrower still: from the left edge
      {300, 18},
  };
  for (const auto& c : cases) {
    const winui::Rect row = shell_menu_row(layout, 0, c.right, 100, 300);
    EXPECT_EQ(row.left, c.left) << c.right;
    EXPECT_EQ(row.right - row.left, 300);
    if (c.left > 18) {
      EXPECT_LE(row.right, c.right - 126 - 12) << c.right;
    }
  }
}

} // namespace
} // namespace tov::main_window
