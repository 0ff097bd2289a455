// Tab strips: the shared width cap and the header layout of translated
// labels, and the current header's keys (arrows, Home, End; mirrored in a
// right-to-left region; Enter never clicks).

#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/winui/tab_strip.hpp"
#include "app/winui/text.hpp"
#include "input_frame.hpp"

namespace tov::winui {
namespace {

TEST(SharedWidthCap, CapsOnlyWhatDoesNotFit) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::vector<float> widths;
    float available;
    float cap;
  };
  const Case cases[] = {
      {{50, 80, 120}, 240, 110},
      {{120, 50, 80}, 250, inf},
      {{50, 80, 120}, 300, inf},
      {{50, 80, 120}, 120, 40},
      {{}, 10, inf},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shared_width_cap(c.widths, c.available), c.cap) << c.available;
}

TEST(TabHeaders, FitAtTheirWidthsWithGapsOrShareTheRow) {
  const std::vector<std::string> labels = {"General", "Files", "Peers"};
  const auto wide = layout_tab_headers(labels, 10, 1000, 2);
  ASSERT_EQ(wide.size(), 3U);
  EXPECT_EQ(wide[0].x0, 10);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    EXPECT_EQ(wide[i].x1 - wide[i].x0, std::ceil(layout_text(dialog_font(), labels[i])) + 16);
    EXPECT_EQ(wide[i].label, labels[i]);
    if (i > 0) {
      EXPECT_EQ(wide[i].x0, wide[i - 1].x1 + 2);
    }
  }
  // Too narrow: the widest are capped and their labels cut.
  const auto narrow = layout_tab_headers(labels, 0, 100, 2);
  ASSERT_EQ(narrow.size(), 3U);
  EXPECT_LE(narrow[2].x1, 100);
  EXPECT_NE(narrow[0].label, "General");
  // One label: no gap deducted.
  const std::vector<std::string> one = {"General"};
  const float wanted = std::ceil(layout_text(dialog_font(), "General")) + 16;
  EXPECT_EQ(layout_tab_headers(one, 0, wanted, 50)[0].label, "General");
}

class TabStrip : public InputFrame {
protected:
  TabStrip() {
    body = [this] {
      auto mirror = push_mirror(rtl, 0, 400);
      picked = tab_strip(0, {10, 10, 390, 200}, tabs, current);
      if (picked)
        current = *picked;
    };
  }
  const TabSpec tabs[3] = {
      {"General", 2, 62, 4, 60},
      {"Files", 61, 111, 63, 109},
      {"Peers", 110, 160, 112, 158},
  };
  std::size_t current = 0;
  std::optional<std::size_t> picked;
  bool rtl = false;
};

TEST_F(TabStrip, ClicksAndKeysPickATab) {
  frame();
  click(10 + 80, 20);
  EXPECT_EQ(current, 1U);
  // The click gave the current header the focus: arrows move on.
  press(right);
  EXPECT_EQ(current, 2U);
  press(right);
  EXPECT_EQ(current, 2U) << "nothing after the last";
  press(home);
  EXPECT_EQ(current, 0U);
  press(home);
  EXPECT_EQ(current, 0U);
  press(end);
  EXPECT_EQ(current, 2U);
  press(enter);
  EXPECT_EQ(current, 2U);
}

TEST_F(TabStrip, RightToLeftArrowsAreMirrored) {
  rtl = true;
  frame();
  // Mirrored: the first header lies at the right end.
  click(400 - 1 - 30, 20);
  EXPECT_EQ(current, 0U);
  press(left);
  EXPECT_EQ(current, 1U);
}

} // namespace
} // namespace tov::winui
