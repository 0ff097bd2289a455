// Editable combo boxes with a history, put together as the dialogs do: the
// keys that open the list or step through the entries, a choice that
// replaces the text, the arrow that closes its list without opening it
// again, and how long entries are shortened.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/host/frame_request.hpp"
#include "app/winui/history_combo.hpp"
#include "app/winui/text_box.hpp"
#include "input_frame.hpp"

namespace tov::winui {
namespace {

TEST(HistoryEntries, LongEntriesKeepTheirStartAndEnd) {
  const std::string seventy_two(72, 'a');
  EXPECT_EQ(shortened_entry(seventy_two), seventy_two);
  std::string seventy_three = std::string(36, 'b') + "X" + std::string(36, 'e');
  EXPECT_EQ(shortened_entry(seventy_three), std::string(36, 'b') + "\xE2\x80\xA6" + std::string(35, 'e'));
  // Characters, not bytes: 73 two-byte letters.
  std::string wide;
  for (int i = 0; i < 73; ++i)
    wide += "\xC3\xA9";
  const std::string cut = shortened_entry(wide);
  EXPECT_EQ(cut.size(), 71u * 2 + 3);
}

class HistoryCombo : public InputFrame {
protected:
  HistoryCombo() {
    // Tall enough for a list of 20 rows under the box.
    ImGui::GetIO().DisplaySize = ImVec2(400, 600);
    body = [this] {
      const Rect rect{10, 10, 250, 33};
      edit = combo_edit(rect, text);
      const Response arrow = combo_arrow_button(rect, "add-url", open);
      if (arrow.clicked || open_key_pressed(edit))
        open = !open;
      if (!open) {
        std::optional<std::size_t> at;
        for (std::size_t i = 0; i < history.size(); ++i)
          if (history[i] == text)
            at = i;
        if (auto step = list_arrow_keys(edit, history.size(), at)) {
          text = history[*step];
          set_editor_text(edit.id, text);
        }
      } else if (auto chosen = history_combo("add-url-history", rect, history, "No addresses yet", open)) {
        text = history[*chosen];
        set_editor_text(edit.id, text);
        chose = *chosen;
      }
    };
  }
  void focus() {
    frame();
    click(60, 21);
    ASSERT_TRUE(edit.has_focus);
  }
  void alt_press(int key) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyAlt = true;
    press(key);
    io.KeyAlt = false;
  }

  std::string text;
  std::vector<std::string> history;
  bool open = false;
  std::optional<std::size_t> chose;
  EditResponse edit;
};

// The focus accent under the edit follows its focus a frame late, so each
// change of focus asks for the frame that paints or drops it, input or not.
TEST_F(HistoryCombo, AFocusChangeAsksForTheFrameThatPaintsTheAccent) {
  frame();
  (void)take_frame_request();
  frame();
  EXPECT_FALSE(take_frame_request()) << "no change, no frame asked";
  focus();
  EXPECT_EQ(take_frame_request(), std::chrono::milliseconds(0));
  frame();
  // Focused and unchanged: only its caret's next blink is asked for, not the
  // next frame at once.
  const auto asked = take_frame_request();
  EXPECT_TRUE(!asked || *asked > std::chrono::milliseconds(0));
  ImGui::ClearActiveID(); // the focus taken away without input
  frame();
  EXPECT_EQ(take_frame_request(), std::chrono::milliseconds(0));
}

TEST_F(HistoryCombo, DownStepsThroughTheHistoryAndNeverOpensTheList) {
  history = {"https://a.example/1", "https://a.example/2"};
  focus();
  type("typed");
  ASSERT_EQ(text, "typed");
  press(down);
  EXPECT_EQ(text, history[0]) << "a text that is no entry steps to the first";
  press(down);
  EXPECT_EQ(text, history[1]);
  press(down);
  EXPECT_EQ(text, history[1]) << "the last stays";
  press(up);
  EXPECT_EQ(text, history[0]);
  EXPECT_FALSE(open);
}

TEST_F(HistoryCombo, F4AndAltDownToggleTheListAndAChoiceReplacesTheText) {
  for (int i = 0; i < 25; ++i)
    history.push_back("https://example.org/file" + std::to_string(i));
  focus();
  press(k_key_f4);
  EXPECT_TRUE(open);
  press(k_key_f4);
  EXPECT_FALSE(open);
  alt_press(down);
  EXPECT_TRUE(open);
  // Only 20 rows: a click on the last one gives entry 19 of the caller's list.
  click(60, 33 + 3 + 22 * 19 + 11);
  EXPECT_FALSE(open);
  ASSERT_EQ(chose, 19u);
  EXPECT_EQ(text, history[19]);
}

// The arrow button is no focus stop: a click on it leaves the keyboard
// focus with the edit that had it.
TEST_F(HistoryCombo, AClickOnTheArrowLeavesTheFocusWhereItWas) {
  history = {"one"};
  focus();
  const ImGuiID editor = edit.id;
  click(240, 21);
  EXPECT_TRUE(open);
  EXPECT_EQ(ImGui::GetCurrentContext()->NavId, editor) << "the arrow took the keyboard focus";
}

TEST_F(HistoryCombo, TheArrowClosesItsListWithoutOpeningItAgain) {
  history = {"one"};
  frame();
  click(240, 21);
  EXPECT_TRUE(open);
  click(240, 21);
  EXPECT_FALSE(open) << "the click that closed the list must not reopen it";
  frames(2);
  EXPECT_FALSE(open);
  click(240, 21);
  EXPECT_TRUE(open);
}

TEST_F(HistoryCombo, AnEmptyHistoryShowsOneGreyedRowThatCannotBeChosen) {
  frame();
  click(240, 21);
  ASSERT_TRUE(open);
  click(60, 33 + 3 + 11);
  EXPECT_FALSE(chose.has_value());
}

} // namespace
} // namespace tov::winui
