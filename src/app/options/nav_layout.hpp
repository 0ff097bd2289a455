#pragma once
// Where the classic look's tabs go: six tabs to a row between two edges,
// each as wide as its title plus a margin, the room left shared out, or,
// when the titles are too wide, the widest cut to a common width.
//
// Threads: any (pure functions on values).

#include <span>
#include <vector>

#include "app/options/state.hpp"

namespace tov::options {

struct TabPlace {
  float left = 0;
  float right = 0;
  friend bool operator==(const TabPlace&, const TabPlace&) = default;
};

// `title_widths`: each tab's translated title, laid out. The last tab ends
// at `right` whatever the rounding left.
std::vector<TabPlace> layout_tab_row(std::span<const float> title_widths, float left, float right);

// The first row (General to Remote) holds the page, so it is in front.
bool in_first_row(PageId page);

} // namespace tov::options
