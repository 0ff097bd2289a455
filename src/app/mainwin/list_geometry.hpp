#pragma once
// The arithmetic of the downloads list view, apart from any drawing: where
// the header, the rows and the scroll bars go in the list's rectangle, which
// rows the page keys and a scroll request reach, the type-ahead search, where
// a moved column lands, and the size and place of a column's filter popup.
// All in points, left to right (the view mirrors afterwards).
//
// Pure functions of their arguments.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/app/columns.hpp"

namespace tov::list {

inline constexpr float k_bar = 17; // scroll bar thickness

struct ListGeometry {
  float left = 0;   // L: the columns area's left
  float top = 0;    // T: the header's top
  float width = 0;  // W: the inner width
  float height = 0; // H: the inner height
  bool vertical_bar = false;
  bool horizontal_bar = false;
  float columns_right = 0; // Rc, inclusive
  float columns_width = 0; // Wc
  float rows_top = 0;      // Tr
  float rows_bottom = 0;   // B, inclusive
  std::size_t page = 1;    // P: whole rows that fit
  friend bool operator==(const ListGeometry&, const ListGeometry&) = default;
};

// The layout inside the list rectangle (x0, y0)-(x1, y1): `content` is the
// sum of the visible columns' widths, `rows` the row count; the bars are
// decided twice, the second pass using the first's answers.
ListGeometry list_geometry(float x0, float y0, float x1, float y1, float content, std::size_t rows,
                           float row_height, float header_height);

// The vertical offset after a scroll request for `row`: unchanged when the
// row is in the page, else just enough to show it.
float scroll_to_row(float offset, std::size_t row, std::size_t page, float row_height);
// The first drawn row: the offset rounded to whole rows.
std::size_t first_drawn_row(float offset, float row_height);

enum class NavKey : std::uint8_t { down, up, page_down, page_up, home, end };
// The row a navigation key moves the focus to, clamped to the rows; without
// a focus row in view the step keys go to row 0. `first` is the first drawn
// row. None without rows.
std::optional<std::size_t> navigate(NavKey key, std::optional<std::size_t> focus, std::size_t rows,
                                    std::size_t first, std::size_t page);

// The type-ahead's search key and where it starts: a buffer of one repeated
// character searches that character from the row after the focus, any other
// from the focus row itself; from row 0 without a focus row in view.
// `names` are the file-name cells; the first whose lower-cased text starts
// with the key wins, each row once, wrapping round.
std::optional<std::size_t> type_ahead_match(std::string_view buffer, std::optional<std::size_t> focus,
                                            std::span<const std::string> names);
// The same over any source of names (the row model composes them lazily).
template <class NameAt>
std::optional<std::size_t> type_ahead_match_in(std::string_view buffer, std::optional<std::size_t> focus,
                                               std::size_t rows, NameAt&& name_at);
// ASCII and Unicode lower case of a UTF-8 text.
std::string lower_text(std::string_view text);
bool starts_with_lower(std::string_view name, std::string_view key);

// Where a moved column is put among the visible columns once dropped at
// `edge`: the number of visible columns whose left lies left of the edge,
// one less when the column came from before it, at most count - 1.
std::size_t drop_position(std::span<const ColumnSpan> spans, std::uint64_t moved, float edge);

// The filter choices of a column (English); empty for a text column.
std::span<const std::string_view> filter_choices(std::uint64_t column);
inline constexpr float k_popup_width = 230;
float filter_popup_height(std::uint64_t column);
// The filter button's x range in a column's header cell.
std::pair<float, float> filter_button_x(float left, float right, bool sorted);
// The room for a title in a header cell `width` wide, beside its sort mark
// and the filter button's funnel (drawn in a cell 44 points wide or more).
float header_title_room(float width, bool sorted);
// The popup's left x: at the button, kept from passing the list's right edge.
float filter_popup_x(float left, float right, bool sorted, float list_right);
// Whether a press at (x, y) closes the popup at (px, py): outside it, and
// not on the button that opened it in the header band just above.
bool press_closes_popup(float x, float y, float px, float py, float popup_height, float header_height);

// The rows a rubber band from the content origin (ox, oy) to the pointer
// (cx, cy) covers, in content coordinates; none when it misses the columns
// horizontally (`columns_left`, `columns_right` with the horizontal offset
// added).
std::optional<std::vector<std::size_t>> marquee_rows(float ox, float oy, float cx, float cy,
                                                     float columns_left, float columns_right,
                                                     std::size_t rows, float row_height);

// The search key of a buffer and whether it is one repeated character.
std::pair<std::string_view, bool> type_ahead_key(std::string_view buffer);

template <class NameAt>
std::optional<std::size_t> type_ahead_match_in(std::string_view buffer, std::optional<std::size_t> focus,
                                               std::size_t rows, NameAt&& name_at) {
  if (rows == 0 || buffer.empty())
    return std::nullopt;
  const auto [key, repeated] = type_ahead_key(buffer);
  std::size_t start = 0;
  if (focus && *focus < rows)
    start = repeated ? (*focus + 1) % rows : *focus;
  for (std::size_t step = 0; step < rows; ++step) {
    const std::size_t row = (start + step) % rows;
    if (starts_with_lower(name_at(row), key))
      return row;
  }
  return std::nullopt;
}

} // namespace tov::list
