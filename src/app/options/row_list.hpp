#pragma once
// The table of the options pages: column titles over a sunken box of rows,
// one row selected at a time, driven by the pointer, the wheel, the keys
// and typing the start of a row. The page hands it this frame's rows and a
// small state it keeps; it answers whether a row was activated (double
// click, Enter) or its removal asked for (Delete).
//
// Threads: the UI thread, inside a frame of a toolkit context; the rules
// below the drawing are pure.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>

#include "app/options/state.hpp"
#include "app/winui/paint.hpp"

namespace tov::options {

struct RowListColumn {
  std::string_view title; // English
  float right = 0;        // from the origin x
};

struct RowListEvents {
  bool activated = false;
  bool delete_requested = false;
  // Space on the selected row (taken in every list; the lists whose rows
  // have a check box switch it).
  bool toggled = false;
};

using Row = std::vector<std::string>;

RowListEvents row_list(float origin_x, winui::Rect box, std::span<const RowListColumn> columns,
                       std::span<const Row> rows, RowListState& state, bool grid, std::string_view id);

// One shown row as its list's page paints it: the row's box (page points,
// left of the scroll bar), its index and the ink of its texts.
struct RowPaint {
  winui::Rect box;
  std::uint64_t row = 0;
  theme::Color ink;
};

// The rows of a list below whatever heads them, for the pages whose rows
// hold more than texts (a check box): the same selection, keys, wheel,
// typing, scroll bar and accessibility as `row_list`.
struct RowListBody {
  // The sunken box the rows lie in, its frame excluded; the first row
  // starts a point below its top.
  winui::Rect body;
  // Each row's texts: typing finds the first, assistive technology reads
  // them all.
  std::span<const Row> rows;
  std::string_view id;
  // Paints a shown row's content over its highlight.
  std::function<void(const RowPaint&)> paint;
  // The row takes the pointer only from this far into its box: what lies
  // before (a check box) keeps the pointer for itself.
  float hit_inset = 0;
  // Enter on the selected row activates it and is taken from the window's
  // default button; otherwise Enter is left to the window.
  bool enter_activates = true;
};
RowListEvents row_list_rows(const RowListBody& list, RowListState& state);

// A list took this frame's Enter for its row: no default button answers it.
bool row_list_took_enter();

// The sunken background and frame of a list.
void list_well(ImDrawList& painter, winui::Rect rect);

// ---- The rules, on values ----

// Rows that fit a box of that height, header included (at least one).
std::uint64_t visible_rows(float box_height);
// Rows that fit a body of that height (at least one).
std::uint64_t visible_body_rows(float body_height);

// Typing the start of a row: the prefix typed so far (lower case), the row
// search starts from and the term; the first row from there whose first
// cell starts with the term, going on at row 0 after the last.
std::optional<std::uint64_t> type_ahead(std::span<const Row> rows, std::optional<std::uint64_t> selected,
                                        std::string_view prefix);

// The rows [first, end) that get accessibility nodes: the rows shown, or
// while assistive technology reads the tree every row of a list of up to
// 300, else 300 rows around the rows shown, kept within the list.
std::pair<std::uint64_t, std::uint64_t> access_rows(std::uint64_t count, std::uint64_t first,
                                                    std::uint64_t visible, bool assistive);

// A row as assistive technology reads it: its non-empty cells, ", " between.
std::string access_row_label(const Row& row);

} // namespace tov::options
