// Scroll bars, the wheel, the scrolling text area and the multi-line text
// box, driven frame by frame: the thumb's size and place, arrows, paging and
// dragging with clamping, the wheel kept by the inner area that took it, the
// text area's keys only once it was clicked, and Enter and Escape in the
// multi-line box.

#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/winui/multiline_box.hpp"
#include "app/winui/scroll_bar.hpp"
#include "app/winui/text_area.hpp"
#include "app/winui/text_box.hpp"
#include "input_frame.hpp"

namespace tov::winui {
namespace {

TEST(ScrollGeometry, ThumbLengthAndPlace) {
  struct Case {
    const char* name;
    float len, content, viewport, offset;
    ScrollGeometry want;
  };
  const Case cases[] = {
      {"no content fills the track", 134, 0, 50, 0, {100, 100, 0, 17, 116}},
      {"everything visible", 134, 40, 50, 0, {100, 100, 0, 17, 116}},
      {"half visible, at the start", 134, 100, 50, 0, {100, 50, 50, 17, 66}},
      {"half visible, at the end", 134, 100, 50, 50, {100, 50, 50, 67, 116}},
      {"very long content keeps 8 points", 134, 100000, 50, 99950, {100, 8, 99950, 109, 116}},
      {"a bar of 34 points has no track", 34, 100, 50, 10, {0, 0, 50, 17, 16}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScrollGeometry g = scroll_geometry(c.len, c.content, c.viewport, c.offset);
    EXPECT_EQ(g.track, c.want.track);
    EXPECT_EQ(g.thumb, c.want.thumb);
    EXPECT_EQ(g.max_offset, c.want.max_offset);
    EXPECT_EQ(g.start, c.want.start);
    EXPECT_EQ(g.end, c.want.end);
  }
}

class Scrolling : public InputFrame {};

TEST_F(Scrolling, ArrowsTrackAndThumbMoveAndClampTheOffset) {
  // A vertical bar 134 points long at (100, 10): content 100, 50 visible.
  float offset = 0;
  bool changed = false;
  body = [&] { changed = scrollbar(ImGui::GetID("bar"), {100, 10, 117, 144}, true, 100, 50, 5, offset); };
  frame();
  click(108, 150 - 10); // the second arrow: one line
  EXPECT_EQ(offset, 5);
  click(108, 15); // the first arrow
  EXPECT_EQ(offset, 0);
  click(108, 15); // clamped at the start
  EXPECT_EQ(offset, 0);
  click(108, 120); // the track below the thumb: a page
  EXPECT_EQ(offset, 50);
  click(108, 120); // clamped at the end
  EXPECT_EQ(offset, 50);
  // Drag the thumb (now 50 long from 67) back up past the track's start.
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2(108, 10 + 80);
  io.MouseDown[0] = true;
  frame();
  io.MousePos = ImVec2(108, 10 + 55); // 25 points up: half the way
  frame();
  EXPECT_NEAR(offset, 25, 0.01);
  io.MousePos = ImVec2(108, -200);
  frame();
  EXPECT_EQ(offset, 0);
  io.MousePos = ImVec2(108, 10 + 55);
  frame();
  EXPECT_NEAR(offset, 25, 0.01) << "the grab distance holds when the pointer comes back";
  io.MouseDown[0] = false;
  frame();
  // Everything visible: nothing moves it.
  body = [&] { scrollbar(ImGui::GetID("bar"), {100, 10, 117, 144}, true, 40, 50, 5, offset); };
  frame();
  EXPECT_EQ(offset, 0);
  click(108, 140);
  EXPECT_EQ(offset, 0);
}

TEST_F(Scrolling, HorizontalBarInARightToLeftRegionStartsAtTheRight) {
  float offset = 0;
  body = [&] {
    auto mirror = push_mirror(true, 0, 400);
    scrollbar(ImGui::GetID("bar"), {10, 100, 144, 117}, false, 100, 50, 5, offset);
  };
  frame();
  click(140, 108); // the first arrow is at the right end
  EXPECT_EQ(offset, 0);
  click(14, 108); // the second at the left
  EXPECT_EQ(offset, 5);
}

TEST_F(Scrolling, WheelLinesAndTheInnerAreaKeepsIt) {
  float lines = 0;
  bool used_before = false, used_after = false;
  body = [&] {
    used_before = wheel_used_this_pass();
    lines = wheel_scroll(16, 4);
    used_after = wheel_used_this_pass();
  };
  wheel(10, 10, -1);
  EXPECT_EQ(lines, 3);
  EXPECT_FALSE(used_before);
  EXPECT_TRUE(used_after);
  frame();
  EXPECT_EQ(lines, 0);
  EXPECT_FALSE(used_before) << "the marker is stale in the next pass";
  EXPECT_FALSE(used_after);
  wheel(10, 10, -1, true);
  EXPECT_EQ(lines, 0) << "Ctrl+wheel is not scrolling";
  EXPECT_FALSE(used_after);
}

class TextArea : public InputFrame {
protected:
  TextArea() {
    body = [this] {
      text_area(ImGui::GetID("area"), area, text, {0, 0, 0, 255}, 14);
      text_field({10, 200, 200, 223}, other, true, false);
    };
  }
  float offset() {
    float value = 0;
    ImGui::NewFrame();
    ImGui::Begin("body");
    value = text_area_offset(ImGui::GetID("area"));
    ImGui::End();
    ImGui::Render();
    return value;
  }
  Rect area{10, 10, 210, 90}; // 80 high: 5 lines of 14
  std::string text;
  std::string other = "other box";
};

TEST_F(TextArea, ScrollsByLinesWithKeysOnlyOnceClicked) {
  EXPECT_EQ(text_area_visible_lines(area, 14), 5);
  for (int i = 0; i < 12; ++i)
    text += "Line " + std::to_string(i) + "\n";
  text.pop_back();
  frame();
  // The keys of another control never scroll it.
  click(100, 211);
  press(end);
  press(down);
  EXPECT_EQ(offset(), 0);
  click(100, 50);
  press(end);
  EXPECT_EQ(offset(), 7); // 12 lines, 5 visible
  press(home);
  EXPECT_EQ(offset(), 0);
  press(page_down);
  EXPECT_EQ(offset(), 4);
  press(up);
  EXPECT_EQ(offset(), 3);
  wheel(100, 50, -1);
  EXPECT_EQ(offset(), 6);
  wheel(100, 50, -1);
  EXPECT_EQ(offset(), 7) << "clamped";
  // A right click opens the copy menu at the pointer; its one row copies
  // the whole text.
  click(100, 50, 1);
  EXPECT_TRUE(g_copied.empty()) << "the menu copies, not the click";
  click(120, 50 + 3 + 11);
  ASSERT_EQ(g_copied.size(), 1U);
  EXPECT_EQ(g_copied[0], text);
  // Shorter text: the kept position is clamped at once.
  text = "One line";
  frame();
  EXPECT_EQ(offset(), 0);
}

TEST_F(TextArea, PageDownWithOneVisibleLineMovesOneLine) {
  area = {10, 10, 210, 30};
  text = "a\nb\nc";
  frame();
  click(100, 20);
  press(page_down);
  EXPECT_EQ(offset(), 1);
}

class MultilineBox : public InputFrame {
protected:
  MultilineBox() {
    body = [this] {
      box = multiline_text_box({10, 10, 210, 70}, text, "notes", enabled);
      enter_seen_after = ImGui::IsKeyPressed(enter);
      keypad_enter_seen_after = ImGui::IsKeyPressed(k_keypad_enter);
      offset = multiline_offset("notes");
      row = ImGui::GetTextLineHeight();
    };
  }
  std::string text;
  bool enabled = true;
  static constexpr int k_keypad_enter = 335;
  bool enter_seen_after = false;
  bool keypad_enter_seen_after = false;
  float offset = 0;
  float row = 0;
  EditResponse box;
};

TEST_F(MultilineBox, EnterBreaksTheLineAndIsGoneEscapeKeepsTheText) {
  frame();
  click(100, 20);
  ASSERT_TRUE(box.has_focus);
  type("first");
  ImGuiIO& io = ImGui::GetIO();
  io.KeysDown[enter] = true;
  frame();
  EXPECT_FALSE(enter_seen_after) << "the press went no further";
  io.KeysDown[enter] = false;
  frame();
  type("second");
  EXPECT_EQ(text, "first\nsecond");
  EXPECT_TRUE(box.has_focus);
  press(escape);
  EXPECT_FALSE(box.has_focus);
  EXPECT_EQ(text, "first\nsecond");
}

TEST_F(MultilineBox, EachEnterBreaksTheLineAndOnlyCtrlEnterReachesTheDialog) {
  struct Case {
    const char* name;
    int key;
    bool ctrl, shift;
    const char* text;
    bool seen_after;
  };
  const Case cases[] = {
      {"Enter", enter, false, false, "a\n", false},
      {"Shift+Enter", enter, false, true, "a\n", false},
      {"the keypad's Enter", k_keypad_enter, false, false, "a\n", false},
      {"Ctrl+Enter", enter, true, false, "a", true},
      {"Ctrl with the keypad's Enter", k_keypad_enter, true, false, "a", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    text.clear();
    frame();
    click(100, 20);
    type("a");
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = c.ctrl;
    io.KeyShift = c.shift;
    io.KeysDown[c.key] = true;
    frame();
    EXPECT_EQ(c.key == enter ? enter_seen_after : keypad_enter_seen_after, c.seen_after);
    io.KeysDown[c.key] = false;
    io.KeyCtrl = io.KeyShift = false;
    frame();
    EXPECT_EQ(text, c.text);
    EXPECT_TRUE(box.has_focus) << "the box keeps the focus";
    click(300, 200); // away from the box
  }
}

TEST_F(MultilineBox, TypingKeepsTheCaretInViewAndPasteKeepsLineBreaks) {
  frame();
  click(100, 20);
  for (int i = 0; i < 10; ++i) {
    type("line");
    press(enter);
  }
  frames(2);
  // 11 lines in a box 55 points high: the last line is in view.
  EXPECT_GT(offset, 0);
  EXPECT_GE(offset + 55, 11 * row);
  g_clipboard = "a\r\nb";
  press('V', true);
  EXPECT_TRUE(text.ends_with("a\nb")) << text;
}

TEST_F(MultilineBox, TheWheelOverItsTextScrollsItAndGoesNoFurther) {
  text = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10";
  bool used = false;
  body = [&] {
    box = multiline_text_box({10, 10, 210, 70}, text, "notes", enabled);
    offset = multiline_offset("notes");
    used = wheel_used_this_pass();
  };
  frame();
  wheel(100, 30, -1); // over the text, not the bar
  EXPECT_TRUE(used) << "an area around the box sees the wheel taken";
  frame();
  EXPECT_GT(offset, 0);
}

TEST_F(MultilineBox, ADisabledBoxTakesNoInput) {
  text = "fixed";
  enabled = false;
  frame();
  click(100, 20);
  type("x");
  EXPECT_FALSE(box.has_focus);
  EXPECT_EQ(text, "fixed");
}

} // namespace
} // namespace tov::winui
