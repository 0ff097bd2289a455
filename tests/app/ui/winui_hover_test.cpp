// Hover texts: a hover region keyed by two texts and a number shows its
// text while the pointer rests on it and keeps its identity by the key; a
// widget's hover text is shown only while its flag is set, on a disabled
// widget too (the reason it is disabled).
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/winui/button.hpp"
#include "app/winui/fit.hpp"
#include "input_frame.hpp"

namespace tov::winui {
namespace {

class Hover : public InputFrame {
protected:
  // Whether a tooltip was shown in the last frame.
  static bool tooltip_shown() {
    const ImGuiWindow* w = ImGui::FindWindowByName("##Tooltip_00");
    return w && w->Active;
  }
};

TEST_F(Hover, ARegionShowsItsTextUnderThePointerAndKeepsItsIdentityByItsKey) {
  HoverKey key{"row", "name", 1};
  body = [&] { hover_tip_at({20, 20, 120, 40}, key, "the whole name"); };
  struct Case {
    const char* name;
    ImVec2 pointer;
    bool shown;
  };
  const Case cases[] = {
      {"inside", {50, 30}, true},
      {"at the right edge (exclusive)", {120, 30}, false},
      {"below", {50, 45}, false},
  };
  for (const Case& c : cases) {
    ImGui::GetIO().MousePos = c.pointer;
    frames(2);
    EXPECT_EQ(tooltip_shown(), c.shown) << c.name;
  }
  ImGui::GetIO().MousePos = {50, 30};
  frames(2);
  const ImGuiID first = ImGui::GetCurrentContext()->HoveredId;
  key.number = 2;
  frames(2);
  const ImGuiID second = ImGui::GetCurrentContext()->HoveredId;
  key.second = "size";
  key.number = 1;
  frames(2);
  const ImGuiID third = ImGui::GetCurrentContext()->HoveredId;
  key = {"row", "name", 1};
  frames(2);
  EXPECT_NE(first, 0U);
  EXPECT_NE(first, second) << "another number";
  EXPECT_NE(first, third) << "another second text";
  EXPECT_EQ(ImGui::GetCurrentContext()->HoveredId, first) << "the same key";
}

TEST_F(Hover, AWidgetsHoverTextFollowsItsFlag) {
  struct Case {
    const char* name;
    ButtonKind kind;
    bool flag;
    ImVec2 pointer;
    bool shown;
  };
  const Case cases[] = {
      {"flag set", ButtonKind::normal, true, {50, 30}, true},
      {"flag set on a disabled button", ButtonKind::disabled, true, {50, 30}, true},
      {"flag clear", ButtonKind::disabled, false, {50, 30}, false},
      {"pointer elsewhere", ButtonKind::disabled, true, {250, 30}, false},
  };
  for (const Case& c : cases) {
    bool same = false;
    body = [&] {
      const Response r = push_button({20, 20, 120, 43}, "OK", c.kind, false);
      same = &hover_text_if(r, c.flag, "No language matches the search") == &r;
    };
    ImGui::GetIO().MousePos = c.pointer;
    frames(2);
    EXPECT_EQ(tooltip_shown(), c.shown) << c.name;
    EXPECT_TRUE(same) << "the response is handed back as it was";
  }
}

} // namespace
} // namespace tov::winui
