#pragma once
// The lines of text a picture shows inside a box, and the check that every
// one of them is whole: a line cut at the box's top or foot shows as a
// strip much lower than the others.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/text/render.hpp"
#include "app/winui/paint.hpp"

namespace tov::test {

// The runs of picture rows [top, bottom) within `box` (in pixels, inside its
// frame and scroll bar) that hold a pixel far from the box's own fill: each
// run is one line of text as it shows.
inline std::vector<std::pair<int, int>> ink_lines(const text::RgbaImage& picture, const winui::Rect& box) {
  const int left = int(box.left), right = int(box.right), top = int(box.top), bottom = int(box.bottom);
  std::map<std::uint32_t, int> seen;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const theme::Color c = picture.at(x, y);
      ++seen[(std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | c.b];
    }
  const std::uint32_t fill =
      std::max_element(seen.begin(), seen.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  const auto far = [&](theme::Color c) {
    return std::abs(int(c.r) - int(fill >> 16)) + std::abs(int(c.g) - int((fill >> 8) & 255)) +
               std::abs(int(c.b) - int(fill & 255)) >
           150;
  };
  std::vector<std::pair<int, int>> lines;
  for (int y = top; y < bottom; ++y) {
    bool ink = false;
    for (int x = left; x < right && !ink; ++x)
      ink = far(picture.at(x, y));
    if (!ink)
      continue;
    if (!lines.empty() && lines.back().second == y)
      lines.back().second = y + 1;
    else
      lines.emplace_back(y, y + 1);
  }
  return lines;
}

inline void expect_whole_lines(const text::RgbaImage& picture, const winui::Rect& box,
                               const std::string& what) {
  SCOPED_TRACE(what);
  const auto lines = ink_lines(picture, box);
  ASSERT_GE(lines.size(), 2U) << "no lines of text in the box";
  int tallest = 0;
  for (auto [top, bottom] : lines)
    tallest = std::max(tallest, bottom - top);
  for (auto [top, bottom] : lines)
    EXPECT_GE(bottom - top, tallest * 6 / 10)
        << "a cut line at rows " << top << ".." << bottom << " of " << box.top << ".." << box.bottom;
}

} // namespace tov::test
