// The list's column model: the two default sets, applying saved layouts
// (old ones, broken ones), the capture that decides a save, the File Name
// stretch, spans and edges, auto-fit, moves and the header's sort cycle.

#include "app/core/app/columns.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace tov::list {
namespace {

using Order = std::vector<std::uint64_t>;

// `order` lists column ids from left to right, while `widths` and `visible` are indexed by column
// id and not by position. widths[2] therefore belongs to column 2 wherever it stands.
TEST(ListColumns, DefaultSetsOfBothLayouts) {
  auto classic = default_state(false);
  EXPECT_EQ(classic.order, (Order{9, 0, 1, 2, 3, 4, 5, 10, 11, 6, 8, 7, 12}));
  EXPECT_EQ(classic.widths[2], 75);
  EXPECT_EQ(classic.widths[3], 65);
  EXPECT_FALSE(classic.visible[12]);
  EXPECT_EQ(visible_order(classic).size(), 12U);

  auto workspace = default_state(true);
  EXPECT_EQ(workspace.order, (Order{0, 2, 3, 12, 1, 4, 5, 9, 10, 11, 6, 8, 7}));
  EXPECT_EQ(workspace.widths[2], 94);
  EXPECT_EQ(workspace.widths[3], 112);
  EXPECT_EQ(visible_order(workspace), (Order{0, 2, 3, 12}));
}

// The order, the widths and the horizontal offset go back to the defaults. The sort and the
// vertical offset belong to what the user is looking at and survive.
TEST(ListColumns, ResetKeepsSortAndRowOffset) {
  auto state = default_state(false);
  state.sort_column = 5;
  state.sort_direction = SortDirection::descending;
  state.horizontal_offset = 40;
  state.vertical_offset = 300;
  state.widths[0] = 400;
  state.order = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  default_columns(state);
  // The whole state is compared, so `expected` sets just the fields that survive;
  // horizontal_offset 40 and widths[0] 400 must be gone.
  EXPECT_EQ(state, [] {
    auto expected = default_state(false);
    expected.sort_column = 5;
    expected.sort_direction = SortDirection::descending;
    expected.vertical_offset = 300;
    return expected;
  }());
}

TEST(ListColumns, AppliesSavedLayouts) {
  struct Case {
    const char* name;
    model::Layout layout;
    Order order; // expected; empty: the defaults stay
    SortDirection direction;
  } cases[] = {
      // Written before Source, Added, Peers, Share ratio and Progress.
      {"old nine columns",
       {{0, 1, 2, 3, 4, 5, 6, 7}, {}, {}, model::ListSort{2, false}},
       {9, 0, 1, 2, 3, 4, 5, 10, 11, 6, 8, 7, 12},
       SortDirection::descending},
      // Last Try Date was never optional: 12 columns after the migration.
      {"old without Last Try Date",
       {{0, 1, 2, 3, 4, 5, 7}, {}, {}, std::nullopt},
       {},
       SortDirection::unsorted},
      {"duplicated column",
       {{0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {}, {}, model::ListSort{1, true}},
       {},
       SortDirection::unsorted},
      {"unknown column",
       {{13, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {}, {}, std::nullopt},
       {},
       SortDirection::unsorted},
      {"sort beyond the columns",
       {{12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, {}, {}, model::ListSort{13, true}},
       {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
       SortDirection::unsorted},
  };
  // In the first case the missing ids are put in at their default places: 9 in front, 10 and 11
  // after 5, 8 after 6, 12 at the end. In the last case a sort column of 13 is out of range (ids
  // run from 0 to 12), so the sort is dropped but the order is still applied.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto state = default_state(false);
    apply_layout(state, c.layout);
    // A rejected order rejects the layout as a whole: the duplicated-column case also carries an
    // ascending sort on column 1, and that must not reach the state either.
    if (c.order.empty()) {
      EXPECT_EQ(state, default_state(false));
      continue;
    }
    EXPECT_EQ(state.order, c.order);
    EXPECT_EQ(state.sort_direction, c.direction);
  }
}

TEST(ListColumns, SavedWidthsAndFlagsAreCheckedAndCompleted) {
  auto state = default_state(false);
  model::Layout layout = model::default_layout();
  // The minimum is 16, so 3 is raised to it. NaN compares false with both bounds and would pass
  // through std::clamp, so it needs handling of its own; it ends at 16 too.
  layout.widths = {3, 200, std::nanf("")}; // shorter than 13
  layout.visible = {false, false};         // hides File Name and Q
  apply_layout(state, layout);
  EXPECT_EQ(state.widths[0], 16);
  EXPECT_EQ(state.widths[1], 200);
  EXPECT_EQ(state.widths[2], 16);
  EXPECT_EQ(state.widths[3], 65); // kept
  EXPECT_TRUE(state.visible[0]);  // File Name is always shown
  EXPECT_FALSE(state.visible[1]);
  EXPECT_TRUE(state.visible[2]);
}

// 333.5 and 333.25 are exact in binary floating point, so the equality checks here need no
// tolerance.
TEST(ListColumns, CaptureRoundTripsAndDecidesTheSave) {
  auto state = default_state(true);
  state.widths[7] = 333.5F;
  state.sort_column = 4;
  state.sort_direction = SortDirection::ascending;
  auto saved = capture_layout(state);
  EXPECT_EQ(saved.sort, (model::ListSort{4, true}));
  auto again = default_state(true);
  apply_layout(again, saved);
  EXPECT_EQ(again, state);
  EXPECT_FALSE(layout_changed(saved, capture_layout(again)));

  auto wider = state;
  wider.widths[7] = 333.25F;
  EXPECT_TRUE(layout_changed(saved, capture_layout(wider)));
  // Two unsorted lists are equal whatever column they last sorted by.
  auto a = state, b = state;
  a.sort_direction = b.sort_direction = SortDirection::unsorted;
  b.sort_column = 9;
  EXPECT_FALSE(layout_changed(capture_layout(a), capture_layout(b)));
  // Order and widths are the same on both sides; going from sorted to unsorted is enough for a
  // save.
  EXPECT_TRUE(layout_changed(capture_layout(a), saved));
}

TEST(ListColumns, WorkspaceFileNameStretchesUntilResized) {
  auto state = default_state(true); // File Name, Size, Status, Progress
  float others = 94 + 112 + 104;
  EXPECT_EQ(effective_width(state, 0, 1000), 1000 - others);
  // 300 - 310 would be -10, so the minimum takes over and the columns become wider than the view.
  EXPECT_EQ(effective_width(state, 0, 300), 105); // never below 105
  EXPECT_EQ(total_width(state, 1000), 1000);
  // Resizing ends the stretch: the view is still 1000 wide, but the column stays at 151 instead of
  // filling up to 690.
  resize_column(state, 0, 151);
  EXPECT_EQ(effective_width(state, 0, 1000), 151);
  // The classic layout never stretches.
  EXPECT_EQ(effective_width(default_state(false), 0, 1000), 150);
  // The stretch is worked out when the width is asked for and is never written to `widths`, so a
  // save doesn't depend on the window's size.
  EXPECT_EQ(capture_layout(default_state(true)).widths[0], 150); // the stored width stays
}

TEST(ListColumns, SpansAndNearestEdge) {
  auto state = default_state(true);
  state.horizontal_offset = 10;
  auto spans = column_spans(state, 2, 500);
  ASSERT_EQ(spans.size(), 4U);
  // The list starts at 2 and is scrolled by 10, hence -8. File Name gets 500 - 310 = 190 and
  // covers -8 to 181; `right` is inclusive, so the next span starts at 182.
  EXPECT_EQ(spans[0], (ColumnSpan{0, -8, -8 + 190 - 1}));
  EXPECT_EQ(spans[1], (ColumnSpan{2, 182, 182 + 94 - 1}));
  EXPECT_EQ(spans[3].right + 1 - spans[0].left, 500);

  // The middle between the edges -8 and 182 is 87: at 90 the right edge is nearer, and the tie at
  // 87 goes to the left one. Points outside the columns get the outermost edge, here -8 or 492.
  struct Case {
    float x, edge;
  } cases[] = {{-100, -8}, {90, 182}, {87, -8}, {181, 182}, {1000, spans[3].right + 1}};
  for (const auto& c : cases)
    EXPECT_EQ(nearest_column_edge(spans, c.x), c.edge) << c.x;
  EXPECT_EQ(nearest_column_edge({}, 42), 42);
}

TEST(ListColumns, AutoFit) {
  std::vector<float> cells{10, 240.2F, 3};
  // Q and Source have fixed widths: neither the title's 500 nor the cells count.
  EXPECT_EQ(auto_fit_width(1, 500, cells), 21);  // Q
  EXPECT_EQ(auto_fit_width(9, 500, cells), 67);  // Source
  // Sums are rounded up so that the text isn't cut: 270.2 gives 271, and 254.2 below gives 255.
  EXPECT_EQ(auto_fit_width(0, 20, cells), 271);  // 240.2 + 8 + 22
  EXPECT_EQ(auto_fit_width(7, 20, cells), 255);  // 240.2 + 8 + 6
  // The title needs 30 more than its text: 300 + 30 beats the 254.2 of the widest cell. With no
  // title width and no cells, those 30 remain.
  EXPECT_EQ(auto_fit_width(7, 300, cells), 330); // the title wins
  EXPECT_EQ(auto_fit_width(7, 0, {}), 30);
}

TEST(ListColumns, CellIsolation) {
  // U+2066 forces left to right, U+2068 takes the direction from the first strong character, and
  // U+2069 closes either one. File names can be in any script, so they get the second.
  EXPECT_EQ(isolate_cell_text(6, "Mar 05"), "\u2066Mar 05\u2069");
  EXPECT_EQ(isolate_cell_text(10, "3"), "\u20663\u2069");
  EXPECT_EQ(isolate_cell_text(0, "\u05e9\u05dc\u05d5\u05dd.zip"), "\u2068\u05e9\u05dc\u05d5\u05dd.zip\u2069");
  EXPECT_EQ(isolate_cell_text(2, "1  KB"), "1  KB");
}

TEST(ListColumns, MovesKeepHiddenColumnsBehind) {
  auto state = default_state(true); // visible 0, 2, 3, 12
  // The column is given by id, the target as a position among the visible columns. Hidden columns
  // keep their own order behind them.
  move_column(state, 12, 0);
  EXPECT_EQ(visible_order(state), (Order{12, 0, 2, 3}));
  EXPECT_EQ(state.order, (Order{12, 0, 2, 3, 1, 4, 5, 9, 10, 11, 6, 8, 7}));
  // A target past the end is taken as the last visible position, so 12 lands after 3 and not after
  // the hidden columns.
  move_column(state, 12, 99);
  EXPECT_EQ(visible_order(state), (Order{0, 2, 3, 12}));
  auto before = state;
  move_column(state, 1, 0); // hidden: nothing
  EXPECT_EQ(state, before);
  toggle_column(state, 0); // File Name stays
  EXPECT_TRUE(state.visible[0]);
}

TEST(ListColumns, HeaderClicksCycleThroughThreeStates) {
  auto state = default_state(false);
  struct Step {
    std::uint64_t column;
    std::uint64_t sort_column;
    SortDirection direction;
  } steps[] = {
      {2, 2, SortDirection::ascending}, {2, 2, SortDirection::descending}, {2, 2, SortDirection::unsorted},
      {2, 2, SortDirection::ascending}, {5, 5, SortDirection::ascending},  {5, 5, SortDirection::descending},
      {0, 0, SortDirection::ascending},
  };
  // One state runs through all steps, so their order matters. The third click on column 2 unsorts
  // but keeps it as sort_column, and a click on another column starts at ascending whatever the
  // direction was.
  for (const auto& step : steps) {
    click_header(state, step.column);
    EXPECT_EQ(state.sort_column, step.sort_column);
    EXPECT_EQ(state.sort_direction, step.direction);
  }
  arrange(state, std::nullopt);
  EXPECT_EQ(state.sort_direction, SortDirection::unsorted);
  arrange(state, 8);
  EXPECT_EQ(state.sort_column, 8U);
  EXPECT_EQ(state.sort_direction, SortDirection::ascending);
}

} // namespace
} // namespace tov::list
