/*
 * Widens each entry toward the width its text needs, takes points back one at a time while the row
 * is too long, then places the entries from their designed right ends. Only needs_of measures
 * text; row_layout works on numbers alone. The right-growing variant reuses row_layout by
 * mirroring the entries around zero and mirroring the places back.
 */
#include "app/winui/rows.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>

#include "app/winui/text.hpp"

namespace tov::winui {

std::optional<std::size_t> pick_shrink(std::span<const float> values, std::span<const float> floors,
                                       ShrinkMode mode) {
  std::optional<std::size_t> best;
  float best_key = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The negated comparison also skips an entry whose difference is NaN.
    if (!(values[i] - floors[i] >= 1))
      continue;
    const float key = mode == ShrinkMode::slack ? values[i] - floors[i] : values[i];
    if (!best || std::strong_order(key, best_key) >= 0) {
      best = i;
      best_key = key;
    }
  }
  return best;
}

RowPlaces row_layout(std::span<const RowNeed> entries, float gap_cap, float left_bound, float width_cap) {
  const std::size_t n = entries.size();
  if (n == 0)
    return {};
  std::vector<float> gaps(n, 0), widths(n), mins(n), floors(n);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const float designed = entries[i + 1].x - (entries[i].x + entries[i].width);
    gaps[i] = std::isnan(designed) ? gap_cap : std::min(gap_cap, designed);
  }
  float sum_widths = 0, sum_gaps = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const RowNeed& e = entries[i];
    widths[i] = std::clamp(e.need, e.width, std::max(e.width, width_cap));
    // With a designed width of 80, a text needing 60 gets 73 for both limits, so 7 points of
    // slack. A text needing 120 gets floor 120 but minimum 80: only the widest-first pick may cut
    // into it.
    mins[i] = std::min(e.width, std::max(e.need, 73.0F));
    floors[i] = std::max(e.need, mins[i]);
    sum_widths += widths[i];
    sum_gaps += gaps[i];
  }
  const float space = entries[n - 1].x + entries[n - 1].width - left_bound - sum_gaps;
  for (float overflow = std::ceil(sum_widths - space); overflow > 0; --overflow) {
    auto pick = pick_shrink(widths, floors, ShrinkMode::slack);
    if (!pick)
      pick = pick_shrink(widths, mins, ShrinkMode::widest);
    // No entry has a whole point left above its minimum: the row stays too long, and the last pass
    // below lets it run past its designed right end.
    if (!pick)
      break;
    widths[*pick] -= 1;
  }
  RowPlaces places(n);
  float right = std::numeric_limits<float>::infinity();
  for (std::size_t i = n; i-- > 0;) {
    right = std::min(right, entries[i].x + entries[i].width);
    places[i] = {right - widths[i], widths[i]};
    if (i > 0)
      right = places[i].first - gaps[i - 1];
  }
  float c = left_bound;
  for (std::size_t i = 0; i < n; ++i) {
    places[i].first = std::max(c, places[i].first);
    c = places[i].first + widths[i] + gaps[i];
  }
  return places;
}

namespace {

std::vector<RowNeed> needs_of(std::span<const RowEntry> entries) {
  std::vector<RowNeed> out;
  for (const RowEntry& e : entries)
    out.push_back({e.x, e.width, text_width(e.text, e.width)});
  return out;
}

} // namespace

RowPlaces layout_labels(std::span<const RowEntry> entries, float gap_cap, float left_bound, float width_cap) {
  const std::vector<RowNeed> needs = needs_of(entries);
  return row_layout(needs, gap_cap, left_bound, width_cap);
}

RowPlaces layout_labels_rev(std::span<const RowEntry> entries, float gap_cap, float right_bound,
                            float width_cap) {
  std::vector<RowNeed> mirrored = needs_of(entries);
  // An entry at 10, 50 wide, becomes x -60; widened to 70 it lands at -80, which turns back into
  // 10. Reversing afterwards restores the ascending order row_layout works in.
  for (RowNeed& e : mirrored)
    e.x = -(e.x + e.width);
  std::ranges::reverse(mirrored);
  RowPlaces places = row_layout(mirrored, gap_cap, -right_bound, width_cap);
  for (auto& [x, width] : places)
    x = -(x + width);
  std::ranges::reverse(places);
  return places;
}

} // namespace tov::winui
