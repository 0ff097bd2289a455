// The list view's arithmetic: where the scroll bars are needed, where the
// page keys and a scroll request take the list, the type-ahead search, where
// a moved column lands, the filter popup's place and what closes it, and the
// rows a rubber band covers.

#include "app/mainwin/list_geometry.hpp"

#include <gtest/gtest.h>

namespace tov::list {
namespace {

TEST(ListGeometry, ScrollBarsAreDecidedTwice) {
  struct Case {
    const char* what;
    float content;
    std::size_t rows;
    bool vertical, horizontal;
  };
  // A 404 x 204 list: inner 400 x 200, header 20, rows 20 high.
  const Case cases[] = {
      {"everything fits", 300, 5, false, false},
      {"too many rows", 300, 20, true, false},
      {"too wide", 500, 5, false, true},
      // The vertical bar takes 17 points, which makes the columns too wide.
      {"rows make it too wide", 390, 20, true, true},
      // The horizontal bar takes 17 points, which leaves no room for 9 rows.
      {"width makes too many rows", 500, 9, true, true},
  };
  for (const auto& c : cases) {
    const auto g = list_geometry(0, 0, 404, 204, c.content, c.rows, 20, 20);
    EXPECT_EQ(g.vertical_bar, c.vertical) << c.what;
    EXPECT_EQ(g.horizontal_bar, c.horizontal) << c.what;
  }
  const auto g = list_geometry(10, 20, 414, 224, 500, 20, 20, 20);
  EXPECT_EQ(g.left, 12);
  EXPECT_EQ(g.top, 22);
  EXPECT_EQ(g.rows_top, 42);
  EXPECT_EQ(g.columns_right, 10 + 400 + 1 - 17);
  EXPECT_EQ(g.columns_width, g.columns_right - g.left + 1);
  EXPECT_EQ(g.rows_bottom, 22 + 200 - 1 - 17);
  EXPECT_EQ(g.page, 8u); // floor((205 + 1 - 42) / 20)
}

TEST(ListGeometry, PageKeysAndArrows) {
  struct Case {
    const char* what;
    NavKey key;
    std::optional<std::size_t> focus;
    std::size_t first;
    std::size_t want;
  };
  // 100 rows, 10 to a page, the page starting at row 20.
  const Case cases[] = {
      {"down", NavKey::down, 5, 20, 6},
      {"up at the top stays", NavKey::up, 0, 0, 0},
      {"down at the end stays", NavKey::down, 99, 90, 99},
      {"no focus: row 0", NavKey::down, std::nullopt, 20, 0},
      {"no focus page down: row 0", NavKey::page_down, std::nullopt, 20, 0},
      {"page down mid-page: last whole row", NavKey::page_down, 24, 20, 29},
      {"page down on the last row: a page on", NavKey::page_down, 29, 20, 39},
      {"page up mid-page: first row", NavKey::page_up, 24, 20, 20},
      {"page up on the first row: a page back", NavKey::page_up, 20, 20, 10},
      {"page up near the top clamps", NavKey::page_up, 3, 3, 0},
      {"page down near the end clamps", NavKey::page_down, 95, 90, 99},
      {"home", NavKey::home, 50, 45, 0},
      {"end", NavKey::end, std::nullopt, 0, 99},
  };
  for (const auto& c : cases)
    EXPECT_EQ(navigate(c.key, c.focus, 100, c.first, 10), c.want) << c.what;
  EXPECT_EQ(navigate(NavKey::down, 0, 0, 0, 10), std::nullopt);
}

TEST(ListGeometry, ScrollRequestShowsTheRow) {
  struct Case {
    float offset;
    std::size_t row;
    float want;
  };
  const Case cases[] = {
      {100, 3, 60},   // above the page: it becomes the first row
      {100, 7, 100},  // in the page: nothing moves
      {100, 12, 140}, // below: it becomes the last whole row (12 + 1 - 6 rows)
  };
  for (const auto& c : cases)
    EXPECT_EQ(scroll_to_row(c.offset, c.row, 6, 20), c.want) << c.row;
  EXPECT_EQ(first_drawn_row(29, 20), 1u); // a fraction of a row rounds to whole rows
  EXPECT_EQ(first_drawn_row(31, 20), 2u);
}

TEST(ListGeometry, TypeAhead) {
  const std::vector<std::string> names{"alpha.zip", "beta.iso", "Apple.txt",
                                       "avocado",   "Banana",   "\u00c9t\u00e9.mp3"};
  struct Case {
    const char* buffer;
    std::optional<std::size_t> focus;
    std::optional<std::size_t> want;
  };
  const Case cases[] = {
      {"a", std::nullopt, 0}, // from row 0 without a focus
      {"a", 0, 2},            // one letter: from the row after the focus
      {"aa", 2, 3},           // the same letter again walks on
      {"aaa", 3, 0},          // and wraps round
      {"ap", 0, 2},           // two letters: from the focus row itself
      {"al", 0, 0},
      {"b", 1, 4},                 // case does not matter
      {"\u00e9", std::nullopt, 5}, // nor outside ASCII
      {"zz", 0, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(type_ahead_match(c.buffer, c.focus, names), c.want) << c.buffer;
}

TEST(ListGeometry, DropPositionOfAMovedColumn) {
  // Three visible columns A (0..99), B (100..199), C (200..299).
  const std::vector<ColumnSpan> spans{{0, 0, 99}, {1, 100, 199}, {2, 200, 299}};
  struct Case {
    std::uint64_t moved;
    float edge;
    std::size_t want;
  };
  const Case cases[] = {
      {2, 0, 0},   // C to the front
      {0, 200, 1}, // A between B and C: it came from before the edge
      {0, 300, 2}, // A to the end
      {1, 100, 1}, // B onto its own left edge stays
      {0, 900, 2}, // never past the last place
  };
  for (const auto& c : cases)
    EXPECT_EQ(drop_position(spans, c.moved, c.edge), c.want) << c.moved << " at " << c.edge;
}

TEST(ListGeometry, FilterPopupPlaceAndClosingPresses) {
  EXPECT_EQ(filter_popup_height(3), 58 + 18 * 5);
  EXPECT_EQ(filter_popup_height(1), 58 + 18 * 2);
  EXPECT_EQ(filter_popup_height(0), 92);
  EXPECT_EQ(filter_button_x(100, 199, false), std::pair(199.0F - 4 - 12, 199.0F - 4));
  EXPECT_EQ(filter_button_x(100, 199, true), std::pair(199.0F - 18 - 12, 199.0F - 18));
  // A narrow column keeps the button 2 points in from its left.
  EXPECT_EQ(filter_button_x(100, 110, false).first, 102);
  // Near the list's right edge the popup ends at that edge.
  EXPECT_EQ(filter_popup_x(600, 700, false, 710), 710 - k_popup_width);
  EXPECT_EQ(filter_popup_x(100, 200, false, 710), 200 - 4 - 12);

  struct Case {
    const char* what;
    float x, y;
    bool closes;
  };
  // The popup at (100, 40), 150 high, under a 20-point header.
  const Case cases[] = {
      {"inside", 150, 100, false},
      {"below", 150, 300, true},
      {"on the opening button", 110, 30, false},
      {"in the header far from the button", 300, 30, true},
      {"left of the popup", 50, 100, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(press_closes_popup(c.x, c.y, 100, 40, 150, 20), c.closes) << c.what;
}

TEST(ListGeometry, RubberBandRows) {
  // Rows 20 high, 10 rows, columns from 0 to 300 in content points.
  const auto rows = marquee_rows(310, 25, 200, 65, 0, 300, 10, 20);
  ASSERT_TRUE(rows);
  EXPECT_EQ(*rows, (std::vector<std::size_t>{1, 2, 3}));
  // Entirely right of the columns: no rows.
  EXPECT_FALSE(marquee_rows(320, 25, 400, 65, 0, 300, 10, 20));
  // Dragged up past the top: from row 0; past the end: up to the last row.
  EXPECT_EQ(marquee_rows(100, 50, 100, -30, 0, 300, 10, 20)->front(), 0u);
  EXPECT_EQ(marquee_rows(100, 150, 100, 900, 0, 300, 10, 20)->back(), 9u);
}

} // namespace
} // namespace tov::list
