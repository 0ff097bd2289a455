/*
 * Fills a tab row from edge to edge using measured title widths, growing every tab by the same
 * amount or capping the wide ones, and tells which pages sit in the first row.
 */
#include "app/options/nav_layout.hpp"

#include <algorithm>
#include <cmath>

namespace tov::options {

std::vector<TabPlace> layout_tab_row(std::span<const float> title_widths, float left, float right) {
  std::vector<float> widths;
  float total = 0;
  for (float title : title_widths) {
    widths.push_back(std::ceil(title) + 16);
    total += widths.back();
  }
  const auto count = static_cast<float>(widths.size());
  const float room = right - left;
  // An empty row leaves here, before the division by count and before places.back(), which both
  // need a tab.
  if (widths.empty())
    return {};
  const float spare = std::floor((room - total) / count);
  if (spare >= 0) {
    for (float& w : widths)
      w += spare;
  } else {
    // The common cap: the narrow tabs keep their width, the rest share what
    // is left equally.
    std::vector<float> sorted = widths;
    // Ascending order settles the narrow tabs first: widths 40, 60 and 200 in a room of 240 leave
    // 140 for the last, so the cap is 140.
    std::ranges::sort(sorted);
    float left_room = room;
    float cap = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      const float share = std::floor(left_room / float(sorted.size() - i));
      if (sorted[i] > share) {
        cap = share;
        break;
      }
      left_room -= sorted[i];
      cap = sorted[i];
    }
    for (float& w : widths)
      w = std::min(w, cap);
  }
  std::vector<TabPlace> places;
  float x = left;
  for (float w : widths) {
    places.push_back({x, x + w});
    x += w;
  }
  places.back().right = right;
  return places;
}

bool in_first_row(PageId page) {
  return static_cast<int>(page) < 5 || page == PageId::remote;
}

} // namespace tov::options
