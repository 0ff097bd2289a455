#pragma once
// The RSS window's lists: a sunken box of equal rows, one selected at a
// time, driven by the pointer, the wheel and the keys, with a scroll bar
// while the rows do not fit. The caller paints each row's content (icons,
// texts) at the place the list gives; the list paints the selection and
// the focus cue under and around it and tells what the user did.
//
// Threads: the UI thread, inside a frame of a toolkit context.

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "app/dialogs/rss/model.hpp"
#include "app/theme/record.hpp"
#include "app/winui/paint.hpp"

namespace tov::rssdlg {

// One row as the caller paints it: its logical rectangle (inside the box,
// left of the scroll bar), its index, whether it is the selected one and
// the ink of its text.
struct RowPaint {
  winui::Rect rect;
  std::size_t row = 0;
  bool selected = false;
  theme::Color ink;
};

struct RowListEvents {
  // Another row became the selected one, by a click or a key.
  bool moved = false;
  // A row was double-clicked (it is the selected one now).
  std::optional<std::size_t> double_clicked;
  // Enter or Delete while the list had the keyboard focus.
  bool enter = false;
  bool delete_pressed = false;
  // The scroll bar shows: the rows end 17 points further left.
  bool bar = false;
};

// `box` is logical; `id` keys the list in its window; `label` is the
// list's accessible name (translated).
RowListEvents row_list(winui::Rect box, std::size_t count, float row_height, RowListState& state,
                       std::string_view id, std::string_view label,
                       const std::function<void(const RowPaint&)>& paint_row);

// The rows of a box of that height (at least one): the rule under the drawing.
std::size_t rows_in(float box_height, float row_height);

} // namespace tov::rssdlg
