#pragma once
// A list of equal rows in a sunken box, one selected at a time, driven by
// the pointer, the wheel, the keys and, when the rows have labels, typing
// the start of one; a scroll bar shows while the rows do not fit. The
// caller paints each row's content (icons, texts) at the place the list
// gives; the list paints the selection and the focus cue under and around
// it and tells what the user did.
//
// Threads: the UI thread, inside a frame of a toolkit context; rows_in,
// selected_row and exposed_rows any.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/theme/record.hpp"
#include "app/winui/access.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/type_ahead.hpp"

namespace tov::winui {

// What a list keeps between frames.
struct RowListState {
  std::optional<std::size_t> selected;
  // The list's accessible name, as last shown.
  std::string label;
  std::size_t first_visible = 0;
  // The part of a row the wheel moved beyond whole rows.
  float wheel = 0;
  // Scroll the selected row into view on the next frame.
  bool keep_visible = false;
  TypeAheadMemory typed;
  friend bool operator==(const RowListState&, const RowListState&) = default;
};

// One row as the caller paints it: its logical rectangle (inside the box,
// left of the scroll bar), its index, whether it is the selected one and
// the ink of its text.
struct RowPaint {
  Rect rect;
  std::size_t row = 0;
  bool selected = false;
  theme::Color ink;
};

struct RowListEvents {
  // Another row became the selected one, by a click, a key or typing.
  bool moved = false;
  // ... by typing the start of its label.
  bool typed = false;
  // A row was double-clicked (it is the selected one now).
  std::optional<std::size_t> double_clicked;
  // Enter or Delete while the list had the keyboard focus.
  bool enter = false;
  bool delete_pressed = false;
  // The scroll bar shows: the rows end 17 points further left.
  bool bar = false;
};

// The label of row `row` as shown (translated): it names the row for
// assistive technology and is what typing searches.
using RowLabel = std::function<std::string(std::size_t row)>;

// The mark of row `row`'s own check box, as assistive technology reads it
// on the row; none for a row without one.
using RowCheck = std::function<std::optional<AccessCheck>(std::size_t row)>;

// `box` is logical; `id` keys the list in its window; `label` is the
// list's accessible name (translated). Without `row_label` typing does
// nothing and the rows get no accessibility nodes of their own. A click of
// either button on a row makes it the selected one.
RowListEvents row_list(Rect box, std::size_t count, float row_height, RowListState& state,
                       std::string_view id, std::string_view label,
                       const std::function<void(const RowPaint&)>& paint_row, const RowLabel& row_label = {},
                       const RowCheck& row_check = {});

// The rows of a box of that height (at least one): the rule under the drawing.
std::size_t rows_in(float box_height, float row_height);

// The selected row while it is one of `rows`.
std::optional<std::size_t> selected_row(const RowListState& list, std::size_t rows);

// The rows [first, end) a list of `count` rows gives assistive technology
// while the rows [first_visible, last_visible) are on the screen: all of
// them up to 300, else 300 around the visible ones.
std::pair<std::size_t, std::size_t> exposed_rows(std::size_t count, std::size_t first_visible,
                                                 std::size_t last_visible);

} // namespace tov::winui
