// Read-only fields and copyable texts: Ctrl+C copies the whole text of a
// focused field, Shift+F10 and a right click open the copy menu where they
// should, choosing Copy copies and Escape copies nothing; and the place keys.

#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/winui/readonly.hpp"
#include "input_frame.hpp"

namespace tov::winui {
namespace {

TEST(ReadonlyKeys, EdgesAreTruncatedAndSaturate) {
  EXPECT_EQ(key_edge(12.9F), 12);
  EXPECT_EQ(key_edge(-3.5F), -3);
  EXPECT_EQ(key_edge(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(key_edge(1e20F), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(key_edge(-1e20F), std::numeric_limits<std::int32_t>::min());
}

class Readonly : public InputFrame {
protected:
  Readonly() {
    body = [this] {
      // The window's first control takes the keyboard focus when it opens.
      (void)push_button({10, 200, 110, 223}, "First", ButtonKind::normal, false);
      field = readonly_field({10, 10, 110, 33}, text, "checksum-got");
      copyable = copyable_text({10, 60, 200, 75}, "about-version", "Tolvane 0.5.2", false);
      menu_field = copy_menu_position(field);
      menu_copyable = copy_menu_position(copyable);
    };
  }
  void ctrl(int key) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = true;
    io.KeysDown[key] = true;
    frame();
    io.KeysDown[key] = false;
    io.KeyCtrl = false;
    frame();
  }
  void shift_f10() { press(f10, false, true); }
  std::string text = "3a7bd3e2360a3d29eea436fcfb7e44c735d117c42d1c1835420b6b9942dd4f1b";
  Response field, copyable;
  std::optional<ImVec2> menu_field, menu_copyable;
};

TEST_F(Readonly, CtrlCOnAFocusedFieldCopiesTheWholeText) {
  frame();
  ctrl('C');
  EXPECT_TRUE(g_copied.empty()) << "not focused yet";
  click(50, 21);
  ASSERT_TRUE(field.focused);
  ctrl('C');
  ctrl(260); // Ctrl+Insert
  ASSERT_EQ(g_copied.size(), 2u);
  EXPECT_EQ(g_copied[0], text) << "the whole text, not the one cut to fit";
}

TEST_F(Readonly, ShiftF10OpensTheMenuUnderTheFocusedFieldAndEscapeCopiesNothing) {
  frame();
  shift_f10();
  EXPECT_FALSE(menu_field) << "without the focus nothing opens";
  click(50, 21);
  shift_f10();
  ASSERT_TRUE(menu_field);
  EXPECT_EQ(menu_field->x, 10);
  EXPECT_EQ(menu_field->y, 33);
  press(escape);
  EXPECT_FALSE(menu_field);
  EXPECT_TRUE(g_copied.empty());
}

TEST_F(Readonly, ARightClickOnACopyableTextOpensTheMenuAtThePointerAndCopyCopies) {
  frame();
  click(40, 66);
  ctrl('C');
  EXPECT_TRUE(g_copied.empty()) << "a copyable text never has the focus";
  click(40, 66, 1);
  ASSERT_TRUE(menu_copyable);
  EXPECT_EQ(menu_copyable->x, 40);
  EXPECT_EQ(menu_copyable->y, 66);
  // The one row, "Copy", just under the point.
  click(60, 66 + 3 + 11);
  EXPECT_FALSE(menu_copyable);
  ASSERT_EQ(g_copied.size(), 1u);
  EXPECT_EQ(g_copied[0], "Tolvane 0.5.2");
}

} // namespace
} // namespace tov::winui
