/*
 * Paints a tree row's expander pixel by pixel, in one of two styles. The chevrons come from one
 * coverage map, turned at compile time for the open state and blended between two theme colours;
 * the boxes are computed by box_pixel in fixed colours.
 */
#include "app/mainwin/tree_glyphs.hpp"

#include <algorithm>
#include <cmath>

#include "app/winui/paint.hpp"

namespace tov::main_window {
namespace {

// The top of the coverage scale. channel divides by the same 223, so the two must change together.
constexpr std::uint8_t F = 223; // full
constexpr std::uint8_t H = 150; // the stroke's inner edge
constexpr std::uint8_t L = 50;  // its outer feather

constexpr ClosedChevron k_closed{{
    {H, L, 0, 0, 0, 0},
    {F, H, L, 0, 0, 0},
    {L, F, H, L, 0, 0},
    {0, L, F, H, L, 0},
    {0, 0, L, F, F, L},
    {0, L, F, H, L, 0},
    {L, F, H, L, 0, 0},
    {F, H, L, 0, 0, 0},
    {H, L, 0, 0, 0, 0},
}};

// Swaps rows and columns, so the tip at row 4, column 5 lands at row 5, column 4 and points down.
constexpr OpenChevron k_open = [] {
  OpenChevron out{};
  for (std::size_t r = 0; r < 9; ++r)
    for (std::size_t c = 0; c < 6; ++c)
      out[c][r] = k_closed[r][c];
  return out;
}();

std::uint8_t channel(std::uint8_t from, std::uint8_t to, std::uint8_t coverage) {
  // Worked in double because the difference may be negative: from 200 to 100 at coverage 150 gives
  // 132.7, stored as 133. The clamp catches coverages above 223.
  const double v = from + (static_cast<double>(to) - from) * coverage / 223.0;
  return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0));
}

} // namespace

const ClosedChevron& closed_chevron() {
  return k_closed;
}
const OpenChevron& open_chevron() {
  return k_open;
}

theme::Color chevron_colour(theme::Color tree, theme::Color expander, std::uint8_t coverage) {
  return {channel(tree.r, expander.r, coverage), channel(tree.g, expander.g, coverage),
          channel(tree.b, expander.b, coverage), channel(tree.a, expander.a, coverage)};
}

theme::Color box_pixel(bool open, int row, int column) {
  const bool edge_row = row == 0 || row == 8;
  const bool edge_column = column == 0 || column == 8;
  // Tested before the edges, since a corner is on both.
  if (edge_row && edge_column)
    return {186, 187, 188, 255};
  if (edge_row || edge_column)
    return {145, 145, 145, 255};
  const bool bar = row == 4 && column >= 2 && column <= 6;
  const bool stem = !open && column == 4 && row >= 2 && row <= 6;
  // The bar comes before the stem, so the centre pixel of a plus has the bar's colour.
  if (bar)
    return {75, 99, 167, 255};
  if (stem)
    return {41, 66, 114, 255};
  // 252 at the top inner row down to 227 at the bottom one.
  const auto v = static_cast<std::uint8_t>(std::round(252.0 - (row - 1) * 25.0 / 6.0));
  return {v, v, v, 255};
}

void paint_expander(ImDrawList& painter, float x0, float top, bool open, bool chevrons) {
  using winui::colour;
  if (!chevrons) {
    for (int r = 0; r < 9; ++r)
      for (int c = 0; c < 9; ++c)
        winui::pixel(painter, x0 + 15 + c, top + 4 + r, box_pixel(open, r, c));
    return;
  }
  const theme::Color tree = colour(theme::Role::tree);
  const theme::Color expander = colour(theme::Role::tree_expander);
  winui::Rect cell{x0 + 11, top, x0 + 26, top + 15};
  // Left and right swap roles: with the axis at 500, a cell from 111 to 126 becomes 374 to 389.
  if (auto a = winui::mirror_axis())
    cell = {*a - cell.right, cell.top, *a - cell.left, cell.bottom};
  // Fills the background first, because pixels of zero coverage are skipped below.
  winui::fill_rect(painter, cell, tree);
  auto paint = [&](float left, float at_top, auto& map) {
    for (std::size_t r = 0; r < map.size(); ++r)
      for (std::size_t c = 0; c < map[r].size(); ++c)
        if (map[r][c] != 0)
          winui::pixel(painter, left + static_cast<float>(c), at_top + static_cast<float>(r),
                       chevron_colour(tree, expander, map[r][c]));
  };
  // The offsets differ with the shapes: the open one is 9 wide and 6 high, the closed one 6 wide
  // and 9 high.
  if (open)
    paint(x0 + 14, top + 5, k_open);
  else
    paint(x0 + 16, top + 4, k_closed);
}

} // namespace tov::main_window
