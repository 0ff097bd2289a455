// The menu model and its helpers, and the driver's keyboard and pointer
// rules, in a toolkit context without native windows (each level is then
// painted over the caller's window).
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "app/chrome/menu_bar.hpp"
#include "app/winui/menu.hpp"
#include "app/winui/menu_popup.hpp"
#include "app/winui/menu_window.hpp"
#include "input_frame.hpp"

namespace tov::chrome {
namespace {

using Kind = MenuOutcome::Kind;

// In a label a single & marks the character after it, && stands for a literal one and a final &
// stays as text. With several marks the last wins: "&a&b" gives "ab" with index 1. The index
// counts in the text left after the marks are taken out, so "Save &As" gives 5.
TEST(ChromeMenuLabels, AccessKeysAndKeyHints) {
  struct AccessCase {
    std::string_view label;
    std::string_view text;
    std::optional<std::size_t> key;
  };
  const AccessCase access[] = {
      {"&File", "File", 0},
      {"Save &As", "Save As", 5},
      {"A&&B", "A&B", std::nullopt},
      {"Ends&", "Ends&", std::nullopt},
      {"&a&b", "ab", 1},
      // Characters, not bytes.
      {"Über &Öffnen", "Über Öffnen", 5},
  };
  for (const auto& c : access) {
    const AccessLabel got = parse_access_key(c.label);
    EXPECT_EQ(got.text, c.text) << c.label;
    EXPECT_EQ(got.key_index, c.key) << c.label;
  }
  struct HintCase {
    std::string_view label;
    std::string_view result;
  };
  // Only the last group in brackets can go, together with the spaces around it: "Go (left)
  // (Alt+Left)" keeps "(left)". Groups such as "(all files)", "()" or "(Del)" stay, so a label
  // does not lose words that merely stand in brackets.
  const HintCase hints[] = {
      {"Open (Ctrl+O)", "Open"},        {"Refresh (F5)", "Refresh"},
      {"Open (Ctrl+O)  ", "Open"},      {"Go (left) (Alt+Left)", "Go (left)"},
      {"Delete (Del)", "Delete (Del)"}, {"Save (all files)", "Save (all files)"},
      {"Find ()", "Find ()"},           {"Next tab (Ctrl+Shift+Tab)", "Next tab (Ctrl+Shift+Tab)"},
  };
  for (const auto& c : hints)
    EXPECT_EQ(strip_key_hint(c.label), c.result) << c.label;
  EXPECT_EQ(count_in_parens(0), "(0)");
}

TEST(ChromeMenuLabels, NextSelectableSkipsSeparatorsAndWraps) {
  // Only indices 1 and 2 can be selected. Forward from 2 the search passes the separator at 3,
  // wraps, passes the one at 0 and lands on 1.
  const std::vector<MenuEntry> entries = {MenuEntry::separator(), MenuEntry::command("&One", 1),
                                          MenuEntry::command("&Two", 2, false), MenuEntry::separator()};
  EXPECT_EQ(next_selectable(entries, std::nullopt, +1), 1U);
  EXPECT_EQ(next_selectable(entries, std::nullopt, -1), 2U); // disabled entries are selectable
  EXPECT_EQ(next_selectable(entries, 2, +1), 1U);
  EXPECT_EQ(next_selectable(entries, 1, -1), 2U);
  // A start past the end, as after the entries have shrunk, counts as no start instead of being an
  // error.
  EXPECT_EQ(next_selectable(entries, 99, +1), 1U);
  const std::vector<MenuEntry> only_lines = {MenuEntry::separator(), MenuEntry::separator()};
  // With nothing to select the search ends after going round once, with no result.
  EXPECT_EQ(next_selectable(only_lines, std::nullopt, +1), std::nullopt);
  EXPECT_EQ(next_selectable({}, std::nullopt, +1), std::nullopt);
}

TEST(ChromeMenuPlacement, KeptOnTheWorkArea) {
  const Box work{0, 0, 1280, 800};
  const Box parent{1000, 100, 1200, 300};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    std::optional<Box> work;
    float x, y;
    std::optional<Box> anchor;
    bool rtl;
    ImVec2 want;
  };
  // The menu is 150 by 200. At x = 1200 it would reach 1350, past 1280, so it opens at 1200 - 150
  // = 1050. A submenu goes to the far side of its parent with 4 points of overlap: 1000 - 150 + 4
  // = 854, or 300 - 4 = 296 from right to left. At the bottom a plain menu turns upwards (700 -
  // 200 = 500), while a submenu is only pushed up to 800 - 200 = 600.
  const Case cases[] = {
      {"fits", work, 100, 100, std::nullopt, false, {100, 100}},
      {"past the right edge opens to the left of x", work, 1200, 100, std::nullopt, false, {1050, 100}},
      {"a submenu past the right edge flips over its parent", work, 1194, 110, parent, false, {854, 110}},
      {"past the bottom opens upwards", work, 100, 700, std::nullopt, false, {100, 500}},
      {"a submenu past the bottom meets the bottom", work, 1194, 700, parent, false, {854, 600}},
      {"right to left: the right edge at x", work, 600, 100, std::nullopt, true, {450, 100}},
      {"right to left past the left edge opens to the right", work, 100, 100, std::nullopt, true, {100, 100}},
      {"right to left submenu flips to the parent's right",
       work,
       106,
       100,
       Box{100, 90, 300, 200},
       true,
       {296, 100}},
      {"never above or left of the area", work, -50, -20, std::nullopt, false, {0, 0}},
      {"a NaN coordinate takes the edge", work, nan, nan, std::nullopt, false, {0, 0}},
      {"no work area: as asked", std::nullopt, 1200, 700, std::nullopt, false, {1200, 700}},
      {"no work area, right to left: shifted only", std::nullopt, 600, 700, std::nullopt, true, {450, 700}},
  };
  for (const auto& c : cases) {
    const ImVec2 got = place_menu(c.work, c.x, c.y, 150, 200, c.anchor, c.rtl);
    EXPECT_EQ(got.x, c.want.x) << c.what;
    EXPECT_EQ(got.y, c.want.y) << c.what;
  }
}

TEST(ChromeMenuInterned, SameTextSameStorageAcrossThreadsAndBounded) {
  auto first = intern_str("combo-light-00ff");
  ASSERT_TRUE(first);
  // Each thread writes its own slot. The pointers themselves are compared, not the characters,
  // since one shared storage is what is promised.
  std::atomic<const char*> seen[4] = {};
  std::vector<std::thread> threads;
  for (auto& s : seen)
    threads.emplace_back([&s] { s = intern_str("combo-light-00ff").value().data(); });
  // All threads must have finished before the slots are read, and before the array they refer to
  // goes out of scope.
  for (auto& t : threads)
    t.join();
  for (auto& s : seen)
    EXPECT_EQ(s.load(), first->data());
  EXPECT_TRUE(intern_str(""));
  EXPECT_EQ(intern_str(std::string(k_intern_longest + 1, 'x')).error(), InternError::too_long);
  // Texts made from outside input stop being kept; those kept stay.
  bool refused = false;
  // One more distinct text than the limit, so a refusal has to come by the last turn; the loop
  // stops at the first. Nothing here empties the store again, so code running later in the same
  // process may find it full.
  for (std::size_t i = 0; i <= k_intern_most && !refused; ++i)
    refused = !intern_str("row-" + std::to_string(i)).has_value();
  EXPECT_TRUE(refused);
  // A text already kept is still found when new ones are refused, at the same address as before.
  EXPECT_EQ(intern_str("combo-light-00ff").value().data(), first->data());
}

TEST(ChromeMenuBar, DesignedTableInEnglish) {
  // The numbers of a row depend on each other: the second plus the third gives the next row's
  // second (42 + 32 = 74), and the fourth is the second plus 7 (74 + 7 = 81). A changed label
  // width therefore moves every row after it.
  const std::vector<MenuBarEntry> want = {{"&Tasks", 0, 42, 7},
                                          {"&File", 42, 32, 49},
                                          {"&Downloads", 74, 73, 81},
                                          {"&View", 147, 39, 154},
                                          {"&Help", 186, 39, 193}};
  EXPECT_EQ(menu_bar(), want);
}

// The driver over a window without native popups.
class MenuDriver : public winui::InputFrame {
protected:
  // Runs inside the test window on each frame. Once an outcome other than open arrives the menu is
  // no longer drawn, so `last` keeps that outcome for the test to read.
  MenuDriver() {
    body = [this] {
      if (!open)
        return;
      last = menu_popup(id, 20, 20, entries, adapter);
      if (last.kind != Kind::open)
        open = false;
      // The state storage belongs to the current ImGui window, so the slots are copied out here,
      // while that window is still being built; the tests look at the copies between frames.
      const MenuSlots slots = MenuSlots::of(*ImGui::GetStateStorage(), id);
      kb_state = slots.keyboard().value_or(KeyboardState{});
      submenu_state = slots.open_submenu();
    };
  }
  // Opens the menu (its first frame) from the keyboard or the pointer.
  void show(bool keyboard) {
    open = true;
    // Arming takes a frame of its own, without the menu, in the window "body", so that the menu's
    // first frame already finds the keyboard armed under its id.
    if (keyboard) {
      ImGui::NewFrame();
      ImGui::Begin("body", nullptr, ImGuiWindowFlags_NoDecoration);
      arm_menu_keyboard(*ImGui::GetCurrentContext(), id);
      ImGui::End();
      ImGui::EndFrame();
    }
    frame();
  }
  // The menu's slots after the last frame.
  KeyboardState kb() const { return kb_state; }

  std::string_view id = "menu-0";
  // The tests use these positions and actions as plain numbers: 1 is disabled, 2 is a separator, 3
  // has the submenu. The row heights used for the pointer follow from this order too.
  std::vector<MenuEntry> entries = {
      MenuEntry::command("&Open", 10),
      MenuEntry::command("&Fetch", 11, false),
      MenuEntry::separator(),
      MenuEntry::submenu("&More", {MenuEntry::command("&Alpha", 20), MenuEntry::radio("&Beta", 21, true)}),
      MenuEntry::command("&Find", 12),
      MenuEntry::command("Item &9", 13),
  };
  MenuAdapter adapter;
  bool open = false;
  MenuOutcome last;
  KeyboardState kb_state;
  std::optional<std::size_t> submenu_state;
};

TEST_F(MenuDriver, ArrowsHomeEndAndEnter) {
  show(true);
  EXPECT_EQ(kb().top, 0U); // opened from the keyboard: the first entry
  press(winui::down);
  EXPECT_EQ(kb().top, 1U);
  press(winui::down);
  EXPECT_EQ(kb().top, 3U); // the separator is passed over
  press(winui::end);
  EXPECT_EQ(kb().top, 5U);
  press(winui::down);
  EXPECT_EQ(kb().top, 0U); // wraps
  press(winui::up);
  EXPECT_EQ(kb().top, 5U);
  press(winui::home);
  // From the first entry down to the disabled one at 1, where Enter must leave the menu open; Up
  // then returns to 0, whose action is 10.
  press(winui::down);
  press(winui::enter); // on a disabled entry: nothing
  EXPECT_TRUE(open);
  press(winui::up);
  press(winui::enter);
  EXPECT_FALSE(open);
  EXPECT_EQ(last, MenuOutcome::chosen(10));
}

TEST_F(MenuDriver, AccessKeysChooseTheFirstEnabledMatch) {
  struct Case {
    int key;
    std::optional<MenuAction> chosen;
  };
  // "F" marks a disabled entry first and an enabled one after it.
  const Case cases[] = {{'F', 12}, {'9', 13}, {'O', 10}, {'Q', std::nullopt}};
  for (const auto& c : cases) {
    // Opened without arming the keyboard: access keys work all the same. Each case has to end with
    // the menu closed, which is why the one without a match presses Escape.
    show(false);
    press(c.key);
    if (c.chosen) {
      EXPECT_EQ(last, MenuOutcome::chosen(*c.chosen)) << char(c.key);
    } else {
      EXPECT_TRUE(open) << char(c.key);
      press(winui::escape);
    }
    EXPECT_FALSE(open);
  }
}

TEST_F(MenuDriver, SubmenuByKeyboardAndNeighbours) {
  show(true);
  press(winui::end);
  press(winui::up);
  press(winui::up); // "More"
  EXPECT_EQ(kb().top, 3U);
  press(winui::right);
  EXPECT_EQ(kb().sub, 0U);
  press(winui::down);
  EXPECT_EQ(kb().sub, 1U);
  press(winui::left); // closes the submenu only
  EXPECT_TRUE(open);
  EXPECT_EQ(kb().sub, std::nullopt);
  press(winui::right);
  press(winui::escape); // the submenu again
  EXPECT_TRUE(open);
  press(winui::right);
  // The highlighted submenu row has no submenu of its own, so Right leaves the whole menu for the
  // one after it. Left at the top level does the same in the other direction.
  press(winui::right); // inside the submenu: the next top-level menu
  EXPECT_EQ(last, MenuOutcome::neighbour(+1));
  show(false);
  press(winui::left);
  EXPECT_EQ(last, MenuOutcome::neighbour(-1));
  show(false);
  press(winui::escape);
  EXPECT_EQ(last, MenuOutcome::dismissed());
}

TEST_F(MenuDriver, ControlKeysStayWithTheWindow) {
  show(false);
  bool seen = false;
  // A copy, because the new body calls the old one; calling `body` itself would recurse without
  // end.
  const auto menu_body = body;
  body = [&] {
    menu_body();
    // Asked after the menu has run in the same frame, so it shows that the menu left the key to
    // others, although "&Open" has O as its access key. A press is reported in one frame only,
    // hence the accumulation.
    seen = seen || ImGui::IsKeyPressed('O', false);
  };
  press('O', true);
  EXPECT_TRUE(open);
  EXPECT_TRUE(seen);
}

TEST_F(MenuDriver, PointerChoosesAndAClickElsewhereDismisses) {
  ImGuiIO& io = ImGui::GetIO();
  // The opening press is in the first frame: it closes nothing.
  io.MousePos = ImVec2(300, 250);
  // The button is held outside the menu while it opens, as when a press on a menu bar opens it.
  // Neither that press nor its release may count as a click elsewhere.
  io.MouseDown[0] = true;
  show(false);
  io.MouseDown[0] = false;
  frame();
  EXPECT_TRUE(open);
  // Rows from y = 20 + 3, 22 points each; a press and release on "&Open".
  click(40, 30);
  EXPECT_EQ(last, MenuOutcome::chosen(10));
  show(false);
  // The first row covers y from 23 to 45 and the second from 45 to 67, so 52 is on "&Fetch".
  click(40, 52); // the disabled entry: nothing
  EXPECT_TRUE(open);
  click(350, 280);
  EXPECT_EQ(last, MenuOutcome::dismissed());
  frame();
  // The place of the dismissing click can still be read a frame later; it is asked for inside the
  // same window.
  ImGui::NewFrame();
  ImGui::Begin("body", nullptr, ImGuiWindowFlags_NoDecoration);
  const auto at = menu_dismissed_at();
  ImGui::End();
  ImGui::EndFrame();
  ASSERT_TRUE(at);
  EXPECT_EQ(at->x, 350);
  EXPECT_EQ(at->y, 280);
}

TEST_F(MenuDriver, HoverOpensTheSubmenuAndRestingElsewhereClosesItAfterTheDelay) {
  ImGuiIO& io = ImGui::GetIO();
  const auto open_submenu = [&] { return submenu_state; };
  show(false);
  // "More": rows from 23, after two rows and a separator.
  io.MousePos = ImVec2(40, 20 + 3 + 22 + 22 + 9 + 11);
  frames(2);
  EXPECT_EQ(open_submenu(), 3U);
  // Resting on "Open": the submenu stays for 0.35 s (frames of 1/60 s), then goes.
  io.MousePos = ImVec2(40, 30);
  // 10 frames are about 0.17 s, within the delay; the 20 after them bring it to 0.5 s, beyond it.
  frames(10);
  EXPECT_EQ(open_submenu(), 3U);
  frames(20);
  EXPECT_EQ(open_submenu(), std::nullopt);
  EXPECT_TRUE(open);
  // Hovered again and released over the submenu's first row: chosen there.
  io.MousePos = ImVec2(40, 20 + 3 + 22 + 22 + 9 + 11);
  frames(2);
  const ImVec2 size = menu_size(entries, {});
  // The submenu overlaps its parent's right edge by 6 points, and the click is 30 points inside
  // it. It starts 3 points above "More", whose top is at 76, so its own padding brings its first
  // row level with that one; 11 more is the middle of the row, y = 87.
  click(20 + size.x - 6 + 30, 20 + 3 + 44 + 9 - 3 + 3 + 11);
  EXPECT_EQ(last, MenuOutcome::chosen(20));
}

TEST_F(MenuDriver, SizeFromTheRowsAndTheKeyHintColumn) {
  frame();
  // Only action 1 has a hint, which is enough to widen the whole menu.
  const MenuAdapter hints = [](MenuAction a) -> std::optional<std::string> {
    return a == 1 ? std::optional<std::string>("Ctrl+N") : std::nullopt;
  };
  const std::vector<MenuEntry> plain = {MenuEntry::command("New", 1), MenuEntry::command("Quit", 2)};
  const float without = menu_size(plain, {}).x;
  const float with = menu_size(plain, hints).x;
  EXPECT_GT(with, without + 28) << "the hint column adds 28 points and the hint";
  // A submenu row has no hint, but its arrow takes 18 points more room.
  const std::vector<MenuEntry> sub = {MenuEntry::submenu("New", {}), MenuEntry::command("Quit", 2)};
  // The texts are those of `plain`, so the text widths cancel out and only the arrow's room is
  // left. Neither row yields a hint, so no hint column is added even with this adapter.
  EXPECT_EQ(menu_size(sub, hints).x, without + 18);
  EXPECT_EQ(menu_size({}, {}).x, 68);
  // Without rows only the padding is left, 3 points above and 3 below. A separator adds 9 and a
  // command 22, which gives 37 for the two lines below.
  EXPECT_EQ(menu_size({}, {}).y, 6);
  const std::vector<MenuEntry> lines = {MenuEntry::separator(), MenuEntry::command("A", 1)};
  EXPECT_EQ(menu_size(lines, {}).y, 6 + 9 + 22);
}

} // namespace
} // namespace tov::chrome
