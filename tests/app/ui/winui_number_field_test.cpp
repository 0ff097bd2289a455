// Number fields and spin boxes: digits only, as many as the maximum has,
// steps by keys and arrows within the range, out-of-range text brought
// into range when the focus leaves, and whole wheel steps with the rest kept.

#include <string>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/winui/number_field.hpp"
#include "input_frame.hpp"

namespace tov::winui {
namespace {

TEST(ParseClamped, MalformedTextGivesTheMinimum) {
  struct Case {
    const char* text;
    std::uint64_t want;
  };
  const Case cases[] = {
      {"", 5},   {"+", 5},         {"-", 5},
      {"-3", 5}, {"12a", 5},       {"+42", 42},
      {"7", 7},  {"100000", 1000}, {"99999999999999999999999", 5}, // overflow is no number
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_clamped(c.text, 5, 1000), c.want) << c.text;
}

class NumberField : public InputFrame {
protected:
  NumberField() {
    body = [this] {
      field = spin ? spin_box({10, 10, 110, 33}, text, min, max, true, "spin")
                   : number_field({10, 10, 110, 33}, text, min, max, true);
      (void)number_field({10, 60, 110, 83}, other, 0, 10, true);
    };
  }
  void focus() {
    frame();
    click(40, 21);
    ASSERT_TRUE(field.has_focus);
    press(end);
  }
  void leave() { click(40, 71); }
  std::string text;
  std::string other = "3";
  std::uint64_t min = 1, max = 65535;
  bool spin = false;
  EditResponse field;
};

TEST_F(NumberField, KeepsDigitsCutsAndClampsWhenLeft) {
  focus();
  type("7");
  type("a");
  type("-");
  type("8");
  EXPECT_EQ(text, "78");
  type("1234");
  EXPECT_EQ(text, "78123") << "a sixth digit is cut";
  text.clear();
  press(escape);
  focus();
  type("99999");
  leave();
  EXPECT_EQ(text, "65535");
  focus();
  press(backspace, true);
  press('A', true);
  press(del);
  EXPECT_EQ(text, "");
  leave();
  EXPECT_EQ(text, "1") << "an empty box becomes the minimum";
}

TEST_F(NumberField, KeysStepWithinTheRange) {
  min = 0;
  max = 100;
  focus();
  press(down);
  EXPECT_EQ(text, "0");
  leave();
  text = "95";
  focus();
  press(page_up);
  EXPECT_EQ(text, "100");
  press(up);
  EXPECT_EQ(text, "100");
  press(page_down);
  EXPECT_EQ(text, "90");
  type("1");
  EXPECT_EQ(text, "901") << "the editor goes on from the stepped text";
  leave();
  EXPECT_EQ(text, "100");
  // The wheel over the field changes nothing.
  wheel(40, 21, -1);
  EXPECT_EQ(text, "100");
}

TEST_F(NumberField, SpinArrowsStepAndStopAtTheEnds) {
  spin = true;
  min = 0;
  max = 10;
  text = "10";
  frame();
  click(100, 14); // the upper arrow, at the maximum
  EXPECT_EQ(text, "10");
  click(100, 30); // the lower arrow
  EXPECT_EQ(text, "9");
  // Held: once at the press, not again before the repeat delay.
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2(100, 30);
  io.MouseDown[0] = true;
  frame();
  EXPECT_EQ(text, "8");
  for (int i = 0; i < 20; ++i)
    frame(); // a third of a second
  EXPECT_EQ(text, "8");
  io.MouseDown[0] = false;
  frame();
}

// The arrows are never a focus stop: the Right arrow key finds nothing to
// move to beside the box, and a click on an arrow does not move the
// keyboard focus onto it.
TEST_F(NumberField, SpinArrowsAreNoFocusStop) {
  spin = true;
  min = 0;
  max = 10;
  text = "5";
  focus();
  press(right);
  ASSERT_TRUE(field.has_focus) << "nothing to the right takes the focus";
  press(up);
  EXPECT_EQ(text, "6");
  click(100, 30);
  EXPECT_EQ(text, "5");
  EXPECT_EQ(ImGui::GetCurrentContext()->NavId, field.id) << "the arrow took the keyboard focus";
  // The box has the keyboard again once the arrow lets go: Up steps it.
  frame();
  EXPECT_TRUE(field.has_focus) << "the arrow's click took the keyboard from the box";
  press(up);
  EXPECT_EQ(text, "6");
}

TEST_F(NumberField, WheelStepsKeepTheRest) {
  std::int64_t steps = 0;
  body = [&] { steps = wheel_steps(ImGui::GetID("w"), 16, 4); };
  std::vector<std::int64_t> got;
  for (int i = 0; i < 3; ++i) {
    wheel(10, 10, -0.4F / 3);
    got.push_back(steps);
  }
  EXPECT_EQ(got, (std::vector<std::int64_t>{0, 0, 1}));
}

} // namespace
} // namespace tov::winui
