#pragma once
// The main window's five top-level menus with their places on the bar, and
// the width of a menu label.
//
// Threads: the UI thread.

#include <string>
#include <string_view>
#include <vector>

#include "app/winui/menu.hpp" // menu_label_width

namespace tov::chrome {

struct MenuBarEntry {
  std::string label; // translated, "&" marks kept
  float x = 0;       // from the bar's left end, points
  float width = 0;
  float text_x = 0; // x + 7
  friend bool operator==(const MenuBarEntry&, const MenuBarEntry&) = default;
};

// The designed table while no label is translated; measured widths once
// any is.
std::vector<MenuBarEntry> menu_bar();

} // namespace tov::chrome
