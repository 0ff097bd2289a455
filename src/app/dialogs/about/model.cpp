/*
 * Lays out links in left-to-right lines and works out the window's extra height, as plain
 * arithmetic.
 */
#include "app/dialogs/about/model.hpp"

#include <algorithm>
#include <cmath>

namespace tov::dialogs::info {

std::vector<LinkPlace> flow_links(std::span<const float> widths, float top) {
  constexpr float k_left = 80, k_right = 404, k_gap = 18, k_line = 16;
  std::vector<LinkPlace> places;
  float x = k_left, y = top;
  for (float width : widths) {
    // A line's first link stays however wide it is, so an overlong link leaves no empty line.
    if (x != k_left && x + width > k_right) {
      x = k_left;
      y += k_line;
    }
    places.push_back({x, y});
    x += width + k_gap;
  }
  return places;
}

float about_extra_height(float sponsor_y) {
  return std::max(0.0F, std::ceil(sponsor_y + 12 - 194));
}

} // namespace tov::dialogs::info
