#pragma once
// The classic tab control: a row of headers over a framed page. The caller
// keeps which tab is current and draws the page; the strip paints the frame
// and the headers, runs them as widgets (pointer, arrows, Home and End on
// the current one) and gives the tab the user picked. Header places are
// the caller's, designed for English; translated labels are laid out afresh.
//
// Threads: the UI thread, inside a frame of a toolkit context.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/winui/paint.hpp"

namespace tov::winui {

struct TabSpec {
  std::string_view label; // English
  float selected_x0 = 0, selected_x1 = 0;
  float normal_x0 = 0, normal_x1 = 0;
};

struct TabHeader {
  float x0 = 0, x1 = 0;
  std::string label;
};

// The widest each of these may be so that together they fit `available`;
// +infinity when all fit.
float shared_width_cap(std::span<const float> widths, float available);

std::vector<TabHeader> layout_tab_headers(std::span<const std::string> labels, float x_start, float x_end,
                                          float gap);

// The index picked this frame (a click on another tab or a key), if any.
std::optional<std::size_t> tab_strip(float x_origin, Rect control, std::span<const TabSpec> tabs,
                                     std::size_t current);

} // namespace tov::winui
