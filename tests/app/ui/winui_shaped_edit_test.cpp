// One-line boxes whose text our text layer draws: which texts need it, the
// caret placed from the layout (characters of the editor against the
// layout's UTF-16 clusters, a stand-in for a character past U+FFFF counting
// one), and clicks in a real box landing on the character seen under the
// pointer, so that what is typed next goes in there.

#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/host/fonts.hpp"
#include "app/host/wide_chars.hpp"
#include "app/winui/multiline_box.hpp"
#include "app/winui/shaped_edit.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "input_frame.hpp"

namespace tov::winui {
namespace {

float width_of(std::string_view text) {
  return layout_text(dialog_font(), text);
}

TEST(ShapedEdit, WhichTextsTheBoxDrawsItself) {
  struct Case {
    const char* text;
    bool shaped;
  };
  const Case cases[] = {
      {"https://example.org/a.iso", false},
      {"Grüße Привет Ελλάδα", false},
      {"中文 日本語 한국어", false},
      {"a\U0001F600b", false},
      {"", false},
      {"שלום", true}, // right to left
      {"report שלום.txt", true},
      {"مرحبا", true},              // right to left, joined
      {"\u0718\u072A", true},       // Syriac
      {"e\u0301", true},            // a combining mark
      {"\u0915\u094D\u0937", true}, // a Devanagari conjunct (virama)
      {"\u1100\u1161", true},       // conjoining jamo
      {"a\u200Db", true},           // a joiner
      {"\u202Eabc", true},          // a right-to-left override
  };
  for (const auto& c : cases)
    EXPECT_EQ(needs_shaping(c.text), c.shaped) << c.text;
}

TEST(ShapedEdit, ParagraphDirectionOfABox) {
  EXPECT_EQ(box_direction("שלום abc", false), text::Direction::rtl);
  EXPECT_EQ(box_direction("abc שלום", false), text::Direction::ltr);
  EXPECT_EQ(box_direction("123 ...", false), text::Direction::ltr);
  EXPECT_EQ(box_direction("abc", true), text::Direction::rtl);
}

// The caret before character n of the editor, as x on the laid-out line,
// equals the width of what the user sees left of it.
TEST(ShapedEdit, CaretPlacedFromTheLayout) {
  struct Case {
    const char* name;
    std::string text; // the true text
    text::Direction paragraph;
    int caret;                 // in the editor's units
    std::string left_of_caret; // as seen, laid out on its own
    CaretSide side = CaretSide::automatic;
  };
  const Case cases[] = {
      {"Latin, start", "abc", text::Direction::ltr, 0, ""},
      {"Latin, middle", "abc", text::Direction::ltr, 2, "ab"},
      {"Latin, end", "abc", text::Direction::ltr, 3, "abc"},
      {"Hebrew, start is the right end", "שלום", text::Direction::rtl, 0, "שלום"},
      {"Hebrew, after the first letter", "שלום", text::Direction::rtl, 1, "לום"},
      {"Hebrew, end is the left end", "שלום", text::Direction::rtl, 4, ""},
      {"mixed, after the space", "ab שלום", text::Direction::ltr, 3, "ab "},
      {"mixed, inside the Hebrew", "ab שלום", text::Direction::ltr, 4, "ab לום"},
      {"mixed, at the end: after the last Hebrew letter", "ab שלום", text::Direction::ltr, 7, "ab "},
      {"mixed, before the dot: by the dot", "ab שלום.txt", text::Direction::ltr, 7, "ab שלום"},
      {"mixed, before the dot, clicked after the Hebrew", "ab שלום.txt", text::Direction::ltr, 7, "ab ",
       CaretSide::after_previous},
      {"emoji by a stand-in: one unit, two in UTF-16", "a\U0001F600b", text::Direction::ltr, 2,
       "a\U0001F600"},
      {"emoji, then Hebrew", "\U0001F600שלום", text::Direction::ltr, 2, "\U0001F600לום"},
  };
  const Font font = dialog_font();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto line = fonts().layout(font.family, std::round(font.size), c.paragraph, c.text);
    ASSERT_TRUE(line);
    const CaretMap map(**line, c.text);
    // The editor holds as many units as the true text has characters.
    StandIns stand_ins;
    EXPECT_EQ(map.size(), char_count(stand_ins.to_editor(c.text)));
    EXPECT_NEAR(map.caret_x(c.caret, c.side), width_of(c.left_of_caret), 0.5);
  }
}

// A selection from the Latin into the Hebrew covers two pieces of the line.
TEST(ShapedEdit, SelectionAcrossADirectionChangeIsTwoSpans) {
  const std::string text = "report שלום.txt";
  const Font font = dialog_font();
  auto line = fonts().layout(font.family, std::round(font.size), text::Direction::ltr, text);
  ASSERT_TRUE(line);
  const CaretMap map(**line, text);
  // "rt " and "של".
  const auto spans = map.spans(4, 9);
  ASSERT_EQ(spans.size(), 2U);
  EXPECT_NEAR(spans[0].first, width_of("repo"), 0.5);
  EXPECT_NEAR(spans[0].second, width_of("report "), 0.5);
  EXPECT_NEAR(spans[1].first, width_of("report ום"), 0.5);
  EXPECT_NEAR(spans[1].second, width_of("report שלום"), 0.5);
  // Within one direction: one span.
  EXPECT_EQ(map.spans(0, 6).size(), 1U);
  EXPECT_EQ(map.spans(8, 10).size(), 1U);
}

class ShapedBox : public InputFrame {
protected:
  ShapedBox() {
    body = [this] {
      auto mirror = push_mirror(rtl, 0, 400);
      box = text_field(rect, text, true, false);
    };
  }
  // Where the text area's text starts and ends: left aligned, or right
  // aligned with room for the caret.
  float text_left() const { return rtl ? std::round(rect.right - 5 - (width_of(text) + 2)) : rect.left + 5; }
  int caret() const {
    const ImGuiInputTextState* state = ImGui::GetInputTextState(box.id);
    return state ? state->Stb.cursor : -1;
  }

  Rect rect{20, 20, 220, 43};
  std::string text;
  bool rtl = false;
  EditResponse box;
};

// Clicks at places measured from what is seen: the visual left end of a
// right-to-left word is its logical end, the right end its start, and a
// click on a character's half puts the caret on that side of it.
TEST_F(ShapedBox, AClickLandsOnTheCharacterSeenUnderThePointer) {
  struct Case {
    const char* name;
    const char* text;
    bool rtl;
    std::string seen_left; // what is seen left of the click
    float nudge;           // points on from there
    int caret;
    const char* typed;
    const char* result;
  };
  const Case cases[] = {
      {"Hebrew, left end", "שלום עולם", false, "", 1, 9, "!", "שלום עולם!"},
      {"Hebrew, right end", "שלום עולם", false, "שלום עולם", -1, 0, "!", "!שלום עולם"},
      {"Hebrew, left half of its first letter", "שלום עולם", false, "לום עולם", 1, 1, "x", "שxלום עולם"},
      {"Hebrew, right half of its last letter", "שלום עולם", false, "ם", -1, 8, "x", "שלום עולxם"},
      {"Arabic, left end", "مرحبا بالعالم", false, "", 1, 13, "!", "مرحبا بالعالم!"},
      {"Arabic, right end", "مرحبا بالعالم", false, "مرحبا بالعالم", -1, 0, "!", "!مرحبا بالعالم"},
      {"mixed, end of the Latin", "report שלום.txt", false, "report ", -1, 7, "_", "report _שלום.txt"},
      {"mixed, start of the dot", "report שלום.txt", false, "report שלום", 1, 11, "_", "report שלום_.txt"},
      {"mixed, left end of the Hebrew", "report שלום.txt", false, "report ", 1, 11, "x", "report שלוםx.txt"},
      {"right-to-left dialog, Hebrew left end", "שלום עולם", true, "", 1, 9, "!", "שלום עולם!"},
      {"right-to-left dialog, Hebrew right end", "שלום עולם", true, "שלום עולם", -1, 0, "!", "!שלום עולם"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    press(escape);
    rtl = c.rtl;
    text = c.text;
    frames(30); // apart from the click before: no double click
    click(text_left() + width_of(c.seen_left) + c.nudge, 31);
    ASSERT_TRUE(box.has_focus);
    EXPECT_EQ(caret(), c.caret);
    type(c.typed);
    EXPECT_EQ(text, c.result);
  }
}

// A drag from the right end of a Hebrew word leftwards selects from its
// logical start.
TEST_F(ShapedBox, ADragSelectsFromWhereItStarted) {
  text = "שלום עולם";
  frame();
  ImGuiIO& io = ImGui::GetIO();
  const float left = text_left();
  io.MousePos = ImVec2(left + width_of(text) - 1, 31);
  io.MouseDown[0] = true;
  frame();
  io.MousePos = ImVec2(left + width_of("עולם") - 1, 31);
  frame();
  io.MouseDown[0] = false;
  frame();
  const ImGuiInputTextState* state = ImGui::GetInputTextState(box.id);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(std::min(state->Stb.select_start, state->Stb.select_end), 0);
  EXPECT_EQ(std::max(state->Stb.select_start, state->Stb.select_end), 5);
  type("x");
  EXPECT_EQ(text, "xעולם");
}

// The multi-line box the same, line by line: a click at the visual left
// end of a Hebrew line is that line's logical end.
TEST_F(ShapedBox, AClickInAMultiLineBoxLandsOnTheLineAndCharacterSeen) {
  text = "report.txt\nשלום עולם\nمرحبا";
  body = [this] { box = multiline_text_box({10, 10, 210, 90}, text, "notes", true); };
  frame();
  const float row = layout_text_dir(dialog_font(), "x").line_height;
  struct Case {
    const char* name;
    int line;
    std::string seen_left;
    float nudge;
    int caret;
  };
  // The lines start 2 points inside the text area, which is 4 points in
  // from the box's left edge and 2 from its top.
  const float left = 10 + 4 + 2;
  const float top = 10 + 2 + 2;
  const Case cases[] = {
      {"Hebrew line, left end", 1, "", 1, 11 + 9},
      {"Hebrew line, right end", 1, "שלום עולם", -1, 11},
      {"Hebrew line, left half of its first letter", 1, "לום עולם", 1, 12},
      {"Arabic line, left end", 2, "", 1, 21 + 5},
      {"Latin line, after the dot", 0, "report.", 1, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    frames(30); // no double click
    click(left + width_of(c.seen_left) + c.nudge, top + row * (float(c.line) + 0.5F));
    ASSERT_TRUE(box.has_focus);
    EXPECT_EQ(caret(), c.caret);
  }
  type("!");
  EXPECT_EQ(text, "report.!txt\nשלום עולם\nمرحبا");
}

} // namespace
} // namespace tov::winui
