// One-line text boxes and their context menu driven frame by frame in a
// toolkit context with the windowing layer's key numbers: typing, the
// keyboard's and the menu's commands sharing one undo history, pasted text
// cleaned to one line, the password box's whole-line keys, focus by Tab and
// by click, Enter and Escape, the box's identity, and characters past
// U+FFFF kept through every edit.

#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "app/core/desktop/clipboard.hpp"
#include "app/host/wide_chars.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/edit_menu.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "base/log.hpp"
#include "input_frame.hpp"
#include "support/env_guard.hpp"

namespace tov::winui {
namespace {

class TextBox : public InputFrame {
protected:
  TextBox() {
    body = [this] {
      first = text_field(box_rect, text, enabled, password);
      menu = edit_menu_open(first.id);
      if (second_box)
        second = text_field({20, 60, 220, 83}, other, true, false);
    };
  }

  // The selection of the first box's editor as (start, end) in characters.
  std::pair<int, int> selection() {
    const ImGuiInputTextState* state = ImGui::GetInputTextState(first.id);
    if (!state)
      return {-1, -1};
    return {std::min(state->Stb.select_start, state->Stb.select_end),
            std::max(state->Stb.select_start, state->Stb.select_end)};
  }
  // Focused by a click in the text with `initial` in it, caret at the end.
  void focus_with(const char* initial) {
    // An editor in use keeps its own copy of the text: leave it first.
    press(escape);
    text = initial;
    frame();
    click(200, 31);
    ASSERT_TRUE(first.has_focus);
    press(end);
  }

  Rect box_rect{20, 20, 220, 43};
  std::string text;
  std::string other = "other";
  bool enabled = true;
  bool password = false;
  bool second_box = false;
  EditResponse first;
  EditResponse second;
  bool menu = false; // the first box's menu is open
};

TEST(EditMenuRows, EnabledStatesFollowTheBox) {
  struct Case {
    const char* name;
    EditMenuFacts facts;
    // Undo, Cut, Copy, Paste, Delete, Select all
    std::array<bool, 6> enabled;
  };
  const Case cases[] = {
      {"empty box", {}, {false, false, false, false, false, false}},
      {"text, nothing selected", {.has_text = true}, {false, false, false, false, false, true}},
      {"selection", {.has_selection = true, .has_text = true}, {false, true, true, false, true, true}},
      {"password selection",
       {.has_selection = true, .password = true, .has_text = true},
       {false, false, false, false, true, true}},
      {"history and clipboard",
       {.can_undo = true, .clipboard_has_text = true},
       {true, false, false, true, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto rows = edit_menu_rows(c.facts);
    std::vector<bool> got;
    for (const auto& row : rows)
      if (row.action)
        got.push_back(row.enabled);
    EXPECT_EQ(got, std::vector<bool>(c.enabled.begin(), c.enabled.end()));
    EXPECT_FALSE(rows[1].action);
    EXPECT_FALSE(rows[6].action);
  }
}

TEST(SingleLinePaste, BreaksTabsAndControlCharacters) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"a\r\nb\tc\r\n", "a b c"},
      {"\r\n\n\r", ""},
      {"one\rtwo\nthree", "one two three"},
      {std::string("x\x01y\x7f"
                   "z"),
       "xyz"},
      {"caf\xc3\xa9 \xc2\x85"
       "end",
       "caf\xc3\xa9 end"}, // U+0085 dropped, é kept
      {"  spaced  ", "  spaced  "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(single_line_paste(c.in), c.out) << c.in;
}

TEST_F(TextBox, TypingUndoAndSelectAllFromTheKeyboard) {
  focus_with("");
  type("hello");
  EXPECT_EQ(text, "hello");
  EXPECT_TRUE(first.has_focus);
  press('A', true);
  EXPECT_EQ(selection(), std::make_pair(0, 5));
  type("x");
  EXPECT_EQ(text, "x");
  // The editor keeps typing over a selection as two steps.
  press('Z', true);
  press('Z', true);
  EXPECT_EQ(text, "hello");
}

TEST_F(TextBox, CutFromTheMenuThenUndoFromTheMenu) {
  focus_with("secret word");
  press('A', true);
  // A right click opens the menu at the pointer; T is Cut.
  click(100, 31, 1);
  ASSERT_TRUE(menu);
  EXPECT_FALSE(first.has_focus) << "keys go to the open menu, not into the box";
  press('T');
  EXPECT_FALSE(menu);
  frames(4);
  EXPECT_EQ(text, "");
  EXPECT_EQ(g_copied, std::vector<std::string>{"secret word"});
  EXPECT_TRUE(first.has_focus) << "a command gives the box the focus again";
  // Shift+F10 opens it from the keyboard; U is Undo.
  press(f10, false, true);
  ASSERT_TRUE(menu);
  press('U');
  frames(4);
  EXPECT_EQ(text, "secret word");
  EXPECT_EQ(selection(), std::make_pair(0, 11));
  EXPECT_TRUE(first.has_focus);
}

TEST_F(TextBox, MenuKeysAndDismissal) {
  focus_with("abc");
  // Nothing selected: Copy is greyed, so its key does nothing and the menu stays.
  press(f10, false, true);
  press('C');
  EXPECT_TRUE(menu);
  // Left and Right keep it open; Escape closes it and changes nothing.
  press(left);
  press(right);
  EXPECT_TRUE(menu);
  press(escape);
  EXPECT_FALSE(menu);
  EXPECT_EQ(text, "abc");
  EXPECT_TRUE(g_copied.empty());
  // Down highlights the first row, greyed Undo, where Enter does nothing;
  // Up from there wraps to Select all, which Enter runs.
  press(f10, false, true);
  press(down);
  press(enter);
  EXPECT_TRUE(menu);
  press(up);
  press(enter);
  frames(4);
  EXPECT_EQ(selection(), std::make_pair(0, 3));
  // A click outside closes the menu.
  click(100, 31, 1);
  ASSERT_TRUE(menu);
  click(390, 290);
  EXPECT_FALSE(menu);
  EXPECT_EQ(text, "abc");
}

TEST_F(TextBox, PasteArrivesAsOneLine) {
  struct Case {
    const char* clipboard;
    const char* result;
  };
  const Case cases[] = {
      {"a\r\nb\tc\r\n", "<a b c>"},
      {"\r\n\r\n", "<>"},
  };
  for (const auto& c : cases) {
    focus_with("<>");
    press(left);
    g_clipboard = c.clipboard;
    press('V', true);
    EXPECT_EQ(text, c.result);
    // From the menu too.
    focus_with("<>");
    press(home);
    press(right);
    press(f10, false, true);
    press('P');
    frames(4);
    EXPECT_EQ(text, c.result) << "menu";
  }
}

TEST_F(TextBox, PasswordWordKeysActOnTheWholeLine) {
  password = true;
  focus_with("my secret pass");
  press(left, true);
  EXPECT_EQ(selection(), std::make_pair(0, 0));
  press(right, true, true);
  EXPECT_EQ(selection(), std::make_pair(0, 14));
  press(right);
  press(left);
  press(left);
  press(backspace, true);
  EXPECT_EQ(text, "ss");
  press(del, true);
  EXPECT_EQ(text, "");
  // Its text never reaches the clipboard: Copy and Cut are greyed.
  focus_with("hidden");
  press('A', true);
  press('C', true);
  press(f10, false, true);
  press('C');
  press('T');
  press(escape);
  EXPECT_TRUE(g_copied.empty());
  EXPECT_EQ(text, "hidden");
}

TEST_F(TextBox, TabSelectsAllAClickDoesNot) {
  second_box = true;
  text = "first";
  frame();
  click(200, 71); // into the second box
  ASSERT_TRUE(second.has_focus);
  press(tab, false, true); // back to the first
  frames(2);
  ASSERT_TRUE(first.has_focus);
  EXPECT_EQ(selection(), std::make_pair(0, 5));
  click(200, 71);
  click(200, 31);
  ASSERT_TRUE(first.has_focus);
  const auto [start, end_] = selection();
  EXPECT_EQ(start, end_) << "a click places the caret";
}

// The editor draws in the widgets' own face: a click a little into a
// character of a non-ASCII word puts the caret before it, a little before its
// end after it, where each character is as wide as the widgets measure it.
TEST_F(TextBox, AClickInANonAsciiWordLandsBetweenItsCharacters) {
  text = "Grüße Привет Ελλάδα";
  frame();
  std::vector<float> ends; // the right edge of each character, in points
  float pen = 0;
  for (std::size_t i = 0; i < char_count(text); ++i) {
    const std::size_t at = char_offset(text, i);
    pen += std::round(
        layout_text(dialog_font(), std::string_view(text).substr(at, char_offset(text, i + 1) - at)));
    ends.push_back(pen);
  }
  const float left = box_rect.left + 5; // the text area inside the padding
  struct Case {
    const char* name;
    int character;
    float into; // how far into the character, of its width
    int caret;
  };
  const Case cases[] = {
      {"ü, left part", 2, 0.25F, 2},  {"ß, right part", 3, 0.75F, 4}, {"р, left part", 7, 0.3F, 7},
      {"в, right part", 9, 0.7F, 10}, {"λ, left part", 14, 0.3F, 14}, {"ά, right part", 16, 0.7F, 17},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const float start = c.character == 0 ? 0 : ends[std::size_t(c.character - 1)];
    const float width = ends[std::size_t(c.character)] - start;
    frames(30); // not a double click, which would select the word
    click(left + start + width * c.into, 31);
    ASSERT_TRUE(first.has_focus);
    const auto [from, to] = selection();
    EXPECT_EQ(from, c.caret);
    EXPECT_EQ(to, c.caret);
  }
  EXPECT_EQ(text, "Grüße Привет Ελλάδα");
}

TEST_F(TextBox, PaddingClickFocusesEnterKeepsEscapeLeaves) {
  text = "kept";
  frame();
  click(22, 22); // in the padding, left of the text area
  frames(2);
  ASSERT_TRUE(first.has_focus);
  press(enter);
  EXPECT_TRUE(first.has_focus);
  EXPECT_EQ(text, "kept");
  press(end);
  type("!");
  press(escape);
  EXPECT_FALSE(first.has_focus);
  EXPECT_EQ(text, "kept!") << "Escape leaves the box without undoing what was typed";
}

TEST_F(TextBox, AMovedBoxOrANewOpeningStartsAfresh) {
  focus_with("");
  type("abc");
  const ImGuiID before = first.id;
  ASSERT_NE(ImGui::GetInputTextState(before), nullptr);
  EXPECT_GT(ImGui::GetInputTextState(before)->GetUndoAvailCount(), 0);
  box_rect = {21, 20, 221, 43};
  frame();
  EXPECT_NE(first.id, before);
  EXPECT_EQ(ImGui::GetInputTextState(first.id), nullptr);
  // The dialog opened anew: every box gets a new id.
  box_rect = {20, 20, 220, 43};
  frame();
  EXPECT_EQ(first.id, before);
  ImGui::NewFrame();
  ImGui::Begin("body");
  ImGui::GetStateStorage()->SetInt(dialog_opening_slot(), 1);
  ImGui::End();
  ImGui::Render();
  frame();
  EXPECT_NE(first.id, before);
}

TEST_F(TextBox, ADisabledBoxHasNoMenuAndGivesTheFocusAway) {
  focus_with("text");
  enabled = false;
  frame();
  EXPECT_FALSE(first.has_focus);
  click(100, 31, 1);
  EXPECT_FALSE(menu);
  type("more");
  EXPECT_EQ(text, "text");
}

// The menu's command is carried out in the frame it is chosen in, and the
// box has the keyboard focus in that frame: what is typed in the next one
// lands after the command, never before it and never lost.
TEST_F(TextBox, KeysTypedRightAfterAMenuChoiceFollowTheCommand) {
  struct Case {
    const char* name;
    const char* initial;
    bool select_all_first;
    int menu_key;
    const char* clipboard;
    const char* result;
    bool typed_with_the_choice = false; // "x" in the access key's own frame
  };
  const Case cases[] = {
      {"Select all, then type over it", "abc", false, 'A', nullptr, "x"},
      {"Select all and type in one frame", "abc", false, 'A', nullptr, "x", true},
      {"Undo, then type on", "abc", false, 'U', nullptr, "abcx"},
      {"Cut, then type", "abc", true, 'T', nullptr, "x"},
      {"Paste, then type on", "ab", false, 'P', "zz", "abczzx"},
      {"Delete, then type", "abc", true, 'D', nullptr, "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    focus_with(c.initial);
    if (c.menu_key == 'U' || c.menu_key == 'P')
      type("c"); // one step to undo; "abc" for the paste
    if (c.menu_key == 'U') {
      ASSERT_EQ(text, "abcc");
    }
    if (c.select_all_first)
      press('A', true);
    g_clipboard = c.clipboard ? std::optional<std::string>(c.clipboard) : std::nullopt;
    press(f10, false, true);
    ASSERT_TRUE(menu);
    ImGuiIO& io = ImGui::GetIO();
    // The access key's own frame chooses the command...
    io.KeysDown[c.menu_key] = true;
    io.AddInputCharacter(static_cast<unsigned>(c.menu_key - 'A' + 'a'));
    if (c.typed_with_the_choice)
      io.AddInputCharactersUTF8("x");
    frame();
    EXPECT_FALSE(menu);
    EXPECT_TRUE(first.has_focus) << "the box has the focus in the frame of the choice";
    // ...and the very next frame's typing is the box's.
    io.KeysDown[c.menu_key] = false;
    if (!c.typed_with_the_choice)
      io.AddInputCharactersUTF8("x");
    frame();
    EXPECT_EQ(text, c.result);
    EXPECT_TRUE(first.has_focus);
  }
}

// A box that was never focused: its menu's command too is carried out at
// once, and typing goes on in the box.
TEST_F(TextBox, AMenuChoiceOnABoxNeverFocusedTakesTheFocusAtOnce) {
  text = "abc";
  frame();
  click(100, 31, 1);
  ASSERT_TRUE(menu);
  ImGuiIO& io = ImGui::GetIO();
  io.KeysDown['A'] = true;
  io.AddInputCharacter('a');
  frame();
  EXPECT_FALSE(menu);
  EXPECT_TRUE(first.has_focus);
  EXPECT_EQ(selection(), std::make_pair(0, 3));
  io.KeysDown['A'] = false;
  io.AddInputCharactersUTF8("x");
  frame();
  EXPECT_EQ(text, "x");
}

// The menu asks for the clipboard when it opens, not in every frame it is
// shown; after the program itself copies text it asks again.
TEST_F(TextBox, TheMenuReadsTheClipboardWhenItOpens) {
  static int reads = 0;
  reads = 0;
  const app::ClipboardHooks before = app::set_clipboard_hooks({[] {
                                                                 ++reads;
                                                                 return g_clipboard;
                                                               },
                                                               [](const std::string& t) {
                                                                 g_clipboard = t;
                                                                 return true;
                                                               }});
  focus_with("abc");
  press(f10, false, true);
  ASSERT_TRUE(menu);
  frames(30);
  EXPECT_EQ(reads, 1);
  // Paste is greyed: the clipboard was empty.
  press('P');
  EXPECT_TRUE(menu);
  app::copy_text("zz");
  press('P');
  EXPECT_FALSE(menu) << "Paste follows the program's own copy";
  EXPECT_EQ(text, "abczz");
  EXPECT_EQ(reads, 3) << "one read for the entry, one for the paste itself";
  app::set_clipboard_hooks(before);
}

// Off-screen test runs never read or write the desktop's clipboard, and
// what would have been copied is logged by its length only.
TEST_F(TextBox, OffScreenRunsCopyNothingAndLogNoText) {
  auto logger = log::logger("tolvane");
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
  const auto level = logger->level();
  logger->sinks().push_back(sink);
  logger->set_level(spdlog::level::info);
  std::optional<tov::test::EnvGuard> offscreen(std::in_place, "TOV_OFFSCREEN", "1");
  g_clipboard = "on the desktop";
  EXPECT_EQ(app::clipboard_text(), std::nullopt);
  focus_with("user:hunter2");
  press('A', true);
  press('C', true);
  press(f10, false, true);
  press('C');
  frames(4);
  offscreen.reset();
  logger->sinks().pop_back();
  logger->set_level(level);
  EXPECT_TRUE(g_copied.empty());
  const auto lines = sink->last_formatted();
  EXPECT_EQ(lines.size(), 2U);
  for (const auto& line : lines) {
    EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
    EXPECT_NE(line.find("12 bytes"), std::string::npos) << line;
  }
}

// The toolkit holds 16-bit characters: without stand-ins each of these
// would come back as U+FFFD after the first edit.
TEST(StandIns, RoundTripWithoutTouchingRealPrivateUseCharacters) {
  const char* texts[] = {
      "a\U0001F600b",
      "\uE000\U0001F600",                         // the area's first character is really there
      "\U0001F600\U0001F389\U0001F600\U00020BB7", // repeats map alike
      "\uE000\uE001\uE002 \U0001F600 \uF8FF",
      "plain, \u00E9\u4E2D",
      "bad \xF0\x9F byte",
  };
  for (const char* text : texts) {
    StandIns table;
    const std::string shown = table.to_editor(text);
    EXPECT_EQ(table.to_true(shown), text) << text;
    EXPECT_EQ(char_count(shown), char_count(text)) << text;
    // Nothing past U+FFFF is left; the area's characters already in the
    // text are never a stand-in.
    for (std::size_t i = 0; i < char_count(shown); ++i) {
      const std::string one =
          shown.substr(char_offset(shown, i), char_offset(shown, i + 1) - char_offset(shown, i));
      const std::string was =
          std::string(text).substr(char_offset(text, i), char_offset(text, i + 1) - char_offset(text, i));
      if (was.size() == 4) {
        EXPECT_NE(one, was) << text << " at " << i;
      }
      if (one != was) {
        EXPECT_EQ(one.size(), 3U) << text << " at " << i;
        EXPECT_EQ(std::string(text).find(one), std::string::npos) << text << " at " << i;
      }
    }
  }
  // A real character of the area pasted later that an earlier
  // stand-in took stays apart from it.
  StandIns table;
  const std::string shown = table.to_editor("\U0001F600");
  const std::string later = shown + table.to_editor(shown);
  EXPECT_EQ(table.to_true(later), "\U0001F600" + shown);
}

TEST_F(TextBox, CharactersPastTheBasicPlaneSurviveEditing) {
  struct Case {
    const char* what;
    const char* initial;
    std::optional<std::string> clipboard;
    std::function<void()> edit;
    const char* text; // the caller's string after
    std::vector<std::string> copied;
  };
  const auto menu_command = [this](char key) {
    press(f10, false, true);
    press(key);
    frames(4);
  };
  const Case cases[] = {
      {"type, delete it, undo",
       "a\U0001F600b",
       {},
       [&] {
         type("c");
         press(home);
         press(right);
         press(del);
         press('Z', true);
       },
       "a\U0001F600bc",
       {}},
      {"copy from the keyboard",
       "a\U0001F600b",
       {},
       [&] {
         press('A', true);
         press('C', true);
       },
       "a\U0001F600b",
       {"a\U0001F600b"}},
      {"cut from the menu, undo from the menu",
       "x\U0001F600\U00020BB7",
       {},
       [&] {
         press('A', true);
         menu_command('T');
         menu_command('U');
       },
       "x\U0001F600\U00020BB7",
       {"x\U0001F600\U00020BB7"}},
      {"copy a part from the menu",
       "a\U0001F600b",
       {},
       [&] {
         press(left, false, true);
         press(left, false, true);
         menu_command('C');
       },
       "a\U0001F600b",
       {"\U0001F600b"}},
      {"paste from the keyboard",
       "<>",
       "x\U0001F389y",
       [&] {
         press(left);
         press('V', true);
       },
       "<x\U0001F389y>",
       {}},
      {"paste from the menu",
       "<>",
       "x\U0001F389y",
       [&] {
         press(left);
         menu_command('P');
       },
       "<x\U0001F389y>",
       {}},
      {"a real private-use character beside an emoji",
       "\uE000\U0001F600",
       {},
       [&] {
         type("z");
         press('A', true);
         press('C', true);
       },
       "\uE000\U0001F600z",
       {"\uE000\U0001F600z"}},
      {"private-use characters pasted where a stand-in is",
       "a\U0001F600",
       "\uE000\uE001",
       [&] { press('V', true); },
       "a\U0001F600\uE000\uE001",
       {}},
  };
  for (const Case& c : cases) {
    g_clipboard = c.clipboard;
    focus_with(c.initial);
    g_copied.clear();
    c.edit();
    EXPECT_EQ(text, c.text) << c.what;
    EXPECT_EQ(g_copied, c.copied) << c.what;
    frame();
    EXPECT_EQ(text, c.text) << c.what << ", a frame later";
  }
}

// Typed from the keyboard or an input method, a character past U+FFFF
// reaches the box whole and in its place among the characters around it.
TEST_F(TextBox, CharactersPastTheBasicPlaneCanBeTyped) {
  struct Case {
    const char* what;
    const char* initial;
    std::function<void()> edit;
    const char* text;
  };
  const Case cases[] = {
      {"one emoji", "ab", [&] { type_keys(U"\U0001F600"); }, "ab\U0001F600"},
      {"in one frame with the characters round it", "", [&] { type_keys(U"x\U0001F600y\U0001F389z", 6); },
       "x\U0001F600y\U0001F389z"},
      {"over a selection", "abc",
       [&] {
         press(left, false, true);
         press(left, false, true);
         type_keys(U"\U00020BB7");
       },
       "a\U00020BB7"},
      {"then undone", "ab",
       [&] {
         type_keys(U"\U0001F600");
         type_keys(U"c");
         press('Z', true);
         press('Z', true);
       },
       "ab"},
      {"beside a real private-use character", "\uE000", [&] { type_keys(U"\U0001F600\uE001"); },
       "\uE000\U0001F600"},
  };
  for (const Case& c : cases) {
    focus_with(c.initial);
    c.edit();
    EXPECT_EQ(text, c.text) << c.what;
    frames(3);
    EXPECT_EQ(text, c.text) << c.what << ", frames later";
    EXPECT_FALSE(typed_waiting()) << c.what;
  }
}

// With no editor focused nothing takes the character: it goes, and the
// keys typed after it still arrive.
TEST_F(TextBox, ATypedCharacterNobodyTakesIsDropped) {
  focus_with("a");
  press(escape);
  type_keys(U"\U0001F600", 3);
  EXPECT_FALSE(typed_waiting());
  focus_with("a");
  type_keys(U"b");
  EXPECT_EQ(text, "ab");
}

} // namespace
} // namespace tov::winui
