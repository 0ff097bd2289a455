// Drop-down list boxes from the keyboard and the pointer: what opens the
// list, the arrows and Home/End, type-ahead within a second, a choice in
// the list, and a click on the box that closes its list without opening it
// again.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/winui/combo_box.hpp"
#include "app/winui/type_ahead.hpp"
#include "input_frame.hpp"

namespace tov::winui {
namespace {

TEST(TypeAhead, OneLetterCyclesAndAWordFindsTheFirstFromTheCurrent) {
  const std::vector<std::string> shown = {"apple", "banana", "blue", "cherry", "äpfel"};
  struct Case {
    std::size_t current;
    const char* typed;
    std::optional<std::size_t> want;
  };
  const Case cases[] = {
      {1, "b", 2},           {2, "b", 1},  {2, "bb", 1}, {1, "bb", 2},           {1, "ba", 1},
      {0, "bl", 2},          {3, "ch", 3}, {3, "c", 3},  {0, "z", std::nullopt}, {0, "ä", 4},
      {4, "ää", 4},          {0, "äp", 4}, {9, "a", 0}, // past the end wraps
      {0, "", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(type_ahead_match(shown, c.current, c.typed), c.want) << c.current << " " << c.typed;
  EXPECT_EQ(type_ahead_match({}, 0, "a"), std::nullopt);
}

class ComboBox : public InputFrame {
protected:
  ComboBox() {
    body = [this] {
      const std::string_view list[] = {"Apple", "Banana", "Blue", "Cherry"};
      changed = combo_box(
          box, empty ? std::span<const std::string_view>() : std::span<const std::string_view>(list), current,
          enabled, "fruit");
      if (changed)
        current = *changed;
      shown = combo_list_open("fruit");
      // A second control to take the focus elsewhere.
      (void)push_button({10, 200, 110, 223}, "Other", ButtonKind::normal, false);
    };
  }
  // Focused by a click, which opens the list; a second click closes it.
  void focus() {
    frame();
    click(60, 21);
    click(60, 21);
  }
  void alt_press(int key) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyAlt = true;
    press(key);
    io.KeyAlt = false;
    frame();
  }
  void wait_seconds(double seconds) { frames(static_cast<int>(seconds * 60) + 2); }
  // Whether the box's list showed in the last frame.
  bool list_shown() {
    frame();
    return shown;
  }

  Rect box{10, 10, 150, 33};
  bool shown = false;
  bool empty = false;
  std::size_t current = 1;
  bool enabled = true;
  std::optional<std::size_t> changed;
};

TEST_F(ComboBox, ClickOpensAndAClickOnTheBoxClosesItForGood) {
  frame();
  click(60, 21);
  EXPECT_TRUE(list_shown());
  click(60, 21);
  EXPECT_FALSE(list_shown()) << "the click that closed the list must not open it again";
  frames(3);
  EXPECT_FALSE(list_shown());
  click(60, 21);
  EXPECT_TRUE(list_shown()) << "the next click opens it";
}

TEST_F(ComboBox, SpaceAltDownAndF4OpenEnterDoesNot) {
  focus();
  ASSERT_FALSE(list_shown());
  press(enter);
  EXPECT_FALSE(list_shown()) << "Enter belongs to the dialog's default button";
  press(32);
  EXPECT_TRUE(list_shown());
  press(32);
  EXPECT_FALSE(list_shown());
  alt_press(down);
  EXPECT_TRUE(list_shown());
  press(escape);
  EXPECT_FALSE(list_shown());
  press(k_key_f4);
  EXPECT_TRUE(list_shown());
  // The list opened on the current item: Enter takes it, no change.
  press(down);
  press(enter);
  EXPECT_FALSE(list_shown());
  EXPECT_EQ(current, 2u) << "Down in the open list went from Banana to Blue";
}

TEST_F(ComboBox, ArrowsHomeAndEndStopAtTheEnds) {
  focus();
  struct Step {
    int key;
    std::size_t want;
    bool change;
  };
  const Step steps[] = {{up, 0, true},    {up, 0, false},  {home, 0, false}, {end, 3, true},
                        {down, 3, false}, {home, 0, true}, {down, 1, true}};
  for (const auto& s : steps) {
    changed.reset();
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[s.key] = true;
    frame();
    EXPECT_EQ(changed.has_value(), s.change) << s.key;
    io.KeysDown[s.key] = false;
    frame();
    EXPECT_EQ(current, s.want) << s.key;
  }
}

TEST_F(ComboBox, TypingWithinASecondContinuesAndAPauseStartsAfresh) {
  focus();
  type("b");
  EXPECT_EQ(current, 2u) << "Blue after Banana";
  type("b");
  EXPECT_EQ(current, 1u) << "b again cycles back to Banana";
  wait_seconds(1.2);
  type("c");
  type("h");
  EXPECT_EQ(current, 3u);
  wait_seconds(1.2);
  type("   ");
  EXPECT_EQ(current, 3u) << "spaces alone type nothing";
  ImGuiIO& io = ImGui::GetIO();
  io.KeyCtrl = true;
  type("a");
  io.KeyCtrl = false;
  EXPECT_EQ(current, 3u) << "typing with Ctrl held changes nothing";
}

TEST_F(ComboBox, AChoiceInTheListAndADisabledOrEmptyBox) {
  frame();
  click(60, 21);
  ASSERT_TRUE(list_shown());
  // The list hangs under the box: rows of 22 points after a 3-point edge.
  click(60, 33 + 3 + 22 * 3 + 11);
  EXPECT_EQ(current, 3u);
  EXPECT_FALSE(list_shown());

  enabled = false;
  click(60, 21);
  EXPECT_FALSE(list_shown()) << "a disabled box never opens";
  enabled = true;

  empty = true;
  current = 5;
  focus();
  press(down);
  EXPECT_EQ(current, 5u) << "an empty list ignores the keys";
}

} // namespace
} // namespace tov::winui
