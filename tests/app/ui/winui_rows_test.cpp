// Rows laid out again for translated labels: the designed edge stays, the
// row grows toward its bound, and room is taken back slack first.
#include <gtest/gtest.h>

#include "app/winui/rows.hpp"
#include "app/winui/text.hpp"

namespace tov::winui {
namespace {

TEST(WinuiRows, RowLayoutKeepsItsEdgeAndShrinksSlackFirst) {
  struct Case {
    const char* name;
    // An entry holds the designed left edge, the designed width and the width its text needs; a
    // need below the design, as 60 against 75, changes nothing while there is room.
    std::vector<RowNeed> entries;
    float left_bound;
    RowPlaces want;
  };
  // In the two-entry cases the right end stays at 256: a need of 105 moves the row's start to 70,
  // since 70 + 75 + 6 + 105 = 256. With the bound at 90 only 166 points are left for 186, so 2
  // come off the first entry and 18 off the second.
  const Case cases[] = {
      {"texts that fit keep the design", {{100, 75, 60}, {181, 75, 50}}, 0, {{100, 75}, {181, 75}}},
      {"a longer text grows left; its neighbour keeps the gap",
       {{100, 75, 60}, {181, 75, 105}},
       0,
       {{70, 75}, {151, 105}}},
      {"out of room: the slack goes first, then the widest down to its minimum",
       {{100, 75, 60}, {181, 75, 105}},
       90,
       {{90, 73}, {169, 87}}},
      {"a single entry keeps its right end, shrinking to the bound", {{50, 75, 100}}, 40, {{40, 85}}},
      {"no room left: at its minimum from the bound, past its designed end",
       {{50, 75, 200}},
       100,
       {{100, 75}}},
      {"an empty row", {}, 0, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(row_layout(c.entries, 6, c.left_bound, 160), c.want) << c.name;
}

TEST(WinuiRows, PickShrinkPrefersTheLaterOnATie) {
  const float values[] = {80, 80, 74};
  const float floors[] = {75, 75, 73};
  // Slack is the height above the floor, here 5, 5 and 1, so the first two tie.
  EXPECT_EQ(pick_shrink(values, floors, ShrinkMode::slack), 1U);
  EXPECT_EQ(pick_shrink(values, floors, ShrinkMode::widest), 1U);
  const float at_floor[] = {75, 75, 73};
  // With each value at its floor there is nothing left to take, so no index comes back.
  EXPECT_EQ(pick_shrink(at_floor, floors, ShrinkMode::slack), std::nullopt);
}

TEST(WinuiRows, ReversedRowKeepsItsLeftEnd) {
  const RowEntry english[] = {{"OK", 10, 75}, {"Cancel", 91, 75}};
  EXPECT_EQ(layout_labels_rev(english, 6, 400, 200), (RowPlaces{{10, 75}, {91, 75}}));
  EXPECT_EQ(layout_labels(english, 6, 0, 200), (RowPlaces{{10, 75}, {91, 75}}));
  const std::string_view long_text = "A label much longer than its designed width";
  const RowEntry grown[] = {{long_text, 10, 75}, {"Cancel", 91, 75}};
  // The first label grows rightward from 10 and pushes its neighbour along, the gap of 6 kept.
  const RowPlaces places = layout_labels_rev(grown, 6, 400, 360);
  const float need = text_width(long_text, 75);
  EXPECT_EQ(places[0], (std::pair{10.0F, need}));
  EXPECT_EQ(places[1], (std::pair{10 + need + 6, 75.0F}));
}

} // namespace
} // namespace tov::winui
