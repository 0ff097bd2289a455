/*
 * Looks through all labels for a translation first, then places the entries from left to right.
 */
#include "app/chrome/menu_bar.hpp"

#include <array>
#include <cmath>

#include "app/winui/menu.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/text.hpp"
#include "i18n/i18n.hpp"

namespace tov::chrome {
namespace {

struct Designed {
  std::string_view label;
  float x;
  float width;
};
constexpr std::array<Designed, 5> k_bar = {{
    {"&Tasks", 0, 42},
    {"&File", 42, 32},
    {"&Downloads", 74, 73},
    {"&View", 147, 39},
    {"&Help", 186, 39},
}};

} // namespace

std::vector<MenuBarEntry> menu_bar() {
  std::vector<MenuBarEntry> bar;
  bool translated = false;
  // One translated label is enough to measure them all, since fixed and measured places would not
  // meet.
  for (const Designed& d : k_bar)
    translated = translated || i18n::tr_in("menubar", d.label) != d.label;
  float x = 0;
  for (const Designed& d : k_bar) {
    const std::string label(i18n::tr_in("menubar", d.label));
    if (!translated) {
      bar.push_back({label, d.x, d.width, d.x + 7});
      continue;
    }
    // Leaves 7 points either side of the text: one measuring 30 takes 44, and the next entry
    // starts there.
    const float w = menu_label_width(parse_access_key(label).text) + 14;
    bar.push_back({label, x, w, x + 7});
    x += w;
  }
  return bar;
}

} // namespace tov::chrome
