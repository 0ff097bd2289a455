#pragma once
// Rows of buttons and labelled controls designed for English, laid out again
// for the texts of the current language: every entry gets the width its text
// needs (up to a cap), the row keeps its designed edge and gaps, grows toward
// the bound it is given and, when out of room, takes points back first from
// entries wider than their text needs, then from the widest.
//
// Threads: the UI thread (measuring uses its fonts); `row_layout` any.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace tov::winui {

// An entry as designed: its English text, x and width.
struct RowEntry {
  std::string_view text;
  float x = 0;
  float width = 0;
};

// An entry for the layout step: designed x and width, and the width its text needs.
struct RowNeed {
  float x = 0;
  float width = 0;
  float need = 0;
};

using RowPlaces = std::vector<std::pair<float, float>>; // (x, width) per entry

// Keeps the designed right end, grows to the left, not past `left_bound`.
RowPlaces layout_labels(std::span<const RowEntry> entries, float gap_cap, float left_bound, float width_cap);
// The mirror image: keeps the designed left end, grows right, not past `right_bound`.
RowPlaces layout_labels_rev(std::span<const RowEntry> entries, float gap_cap, float right_bound,
                            float width_cap);

RowPlaces row_layout(std::span<const RowNeed> entries, float gap_cap, float left_bound, float width_cap);

enum class ShrinkMode { slack, widest };
// The entry that gives up one point: among those at least 1 above their
// floor, the largest slack (value - floor) or the largest value; a tie goes
// to the later entry.
std::optional<std::size_t> pick_shrink(std::span<const float> values, std::span<const float> floors,
                                       ShrinkMode mode);

} // namespace tov::winui
