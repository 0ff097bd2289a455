#pragma once
// The column model of the downloads list: the fixed table of the 13 columns
// with their classic and workspace defaults, the working column state the
// list view keeps between frames, turning a saved layout into that state and
// back, and the geometry the view needs every frame (visible order, spans
// with the File Name stretch rule, nearest edge, auto-fit, moves).
//
// Pure functions of their arguments; the UI thread owns the states.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/layout.hpp"
#include "app/settings/display_order.hpp"

namespace tov::list {

using model::k_column_count;
using model::ListColumn;
using model::SortDirection;

struct ColumnInfo {
  std::string_view title; // English; shown translated in the context "column"
  float width;            // points, classic layout (and auto-fit of Q and Source)
  float workspace_width;  // points, workspace layout
  std::uint8_t classic_position;
  std::uint8_t workspace_position;
  bool classic_shown;
  bool workspace_shown;
};

// By column number. A classic width holds its title beside the header's
// filter button, and a date column a date in the widest regional format, in
// the largest list font of the themes (the design themes show the classic
// list without the workspace) at the default zoom (as the list file's
// defaults, model::k_column_defaults).
inline constexpr std::array<ColumnInfo, k_column_count> k_columns{{
    {"File Name", 150, 150, 2, 1, true, true},
    {"Q", 21, 20, 3, 5, true, false},
    {"Size", 75, 94, 4, 2, true, true},
    {"Status", 65, 112, 5, 3, true, true},
    {"Time left", 78, 75, 6, 6, true, false},
    {"Transfer rate", 102, 95, 7, 7, true, false},
    {"Last Try Date", 167, 65, 10, 11, true, false},
    {"Description", 200, 200, 12, 13, true, false},
    {"Added", 167, 145, 11, 12, true, false},
    {"Source", 67, 62, 1, 8, true, false},
    {"Peers", 64, 64, 8, 9, true, false},
    {"Share ratio", 92, 92, 9, 10, true, false},
    {"Progress", 104, 104, 13, 4, false, true},
}};

inline constexpr float k_min_width = model::k_min_column_width;
// The File Name width the workspace layout stretches to fill the list.
inline constexpr float k_stretch_width = 150;
inline constexpr float k_stretch_floor = 105;

// The column part of the list view's state.
struct ColumnState {
  std::vector<std::uint64_t> order;           // column numbers, a permutation of 0..12
  std::array<float, k_column_count> widths{}; // points, by column number (stored, unstretched)
  std::array<bool, k_column_count> visible{};
  std::uint64_t sort_column = 0;
  SortDirection sort_direction = SortDirection::unsorted;
  float horizontal_offset = 0; // points
  float vertical_offset = 0;   // points
  bool workspace = false;      // this state belongs to the workspace layout

  friend bool operator==(const ColumnState&, const ColumnState&) = default;
};

// Order, visible flags and widths reset to the defaults of the state's
// layout, the horizontal offset to 0; sort and offsets of rows stay.
void default_columns(ColumnState& state);
// A fresh state of that layout: defaults, unsorted.
ColumnState default_state(bool workspace);

// Applies a saved layout: older layouts gain the later columns, a layout
// whose order is not then a permutation of 0..12 is ignored whole, widths
// are at least 16, File Name is always visible, a sort column beyond 12
// leaves the list unsorted.
void apply_layout(ColumnState& state, const model::Layout& layout);
// The saved form: the stored widths, null sort when unsorted.
model::Layout capture_layout(const ColumnState& state);
// Whether a capture differs from the saved layout so that the list must be
// saved again: order, each width exactly, the visible flags, the sort (two
// unsorted sorts are equal).
bool layout_changed(const model::Layout& saved, const model::Layout& captured);

std::vector<std::uint64_t> visible_order(const ColumnState& state);

// The width a column takes when `available` points are to be filled: File
// Name in the workspace layout at exactly its default width fills what the
// other visible columns leave, never under 105; every other width is stored.
float effective_width(const ColumnState& state, std::uint64_t column, float available);
// The sum of the visible columns' effective widths.
float total_width(const ColumnState& state, float available);

struct ColumnSpan {
  std::uint64_t column = 0;
  float left = 0;
  float right = 0; // inclusive: left + width - 1
  friend bool operator==(const ColumnSpan&, const ColumnSpan&) = default;
};
// The visible columns in order, shifted left by the horizontal offset.
std::vector<ColumnSpan> column_spans(const ColumnState& state, float origin_x, float available);
// The edge (a span's left, or its right + 1) nearest to x, the earlier on a
// tie; x itself without spans.
float nearest_column_edge(std::span<const ColumnSpan> spans, float x);

// The text as a cell shows it: dates, counts and ratios in a left-to-right
// isolate, names and descriptions in a first-strong isolate.
std::string isolate_cell_text(std::uint64_t column, std::string_view text);

// The auto-fit width of a column: Q and Source get their default widths;
// any other the widest of its translated title (`header_width`) + 30 and
// its cells' texts + 8 (+ 22 for File Name's icon, else + 6), at least 16.
float auto_fit_width(std::uint64_t column, float header_width, std::span<const float> cell_widths);

// Sets a column's width, never under 16.
void resize_column(ColumnState& state, std::uint64_t column, float width);
// Moves a visible column to `position` among the visible columns (clamped);
// the hidden columns follow the visible ones in their earlier relative
// order. A hidden or unknown column changes nothing.
void move_column(ColumnState& state, std::uint64_t column, std::size_t position);
// Shows or hides a column; File Name stays shown.
void toggle_column(ColumnState& state, std::uint64_t column);

// A header click: another column (or any column of an unsorted list) sorts
// ascending; the ascending column turns descending, the descending one
// leaves the list unsorted.
void click_header(ColumnState& state, std::uint64_t column);
// The Arrange command: none is the order of addition; a column sorts by it
// ascending.
void arrange(ColumnState& state, std::optional<std::uint64_t> column);

} // namespace tov::list
