/*
 * Pure index arithmetic for lists with one selected row, plus the key lookup that feeds it. The
 * key from pressed_list_key is input for list_key_target, and the row that gives can go to
 * reveal_row to find the new scroll position. No state is kept here between calls.
 */
#include "app/winui/list_keys.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <GLFW/glfw3.h>

#include "app/winui/keys.hpp"

namespace tov::winui {

std::size_t list_key_target(ListKey key, std::optional<std::size_t> selected, std::size_t first,
                            std::size_t visible, std::size_t count) {
  if (count == 0)
    return 0;
  // No selection counts as row -1, so Down lands on row 0. Signed numbers let Up from row 0 reach
  // -1 and be clamped instead of wrapping to a huge index.
  const std::int64_t s = selected ? static_cast<std::int64_t>(*selected) : -1;
  const auto f = static_cast<std::int64_t>(first), v = static_cast<std::int64_t>(visible),
             n = static_cast<std::int64_t>(count);
  std::int64_t target = 0;
  switch (key) {
  case ListKey::down:
    target = s + 1;
    break;
  case ListKey::up:
    target = s - 1;
    break;
  case ListKey::home:
    target = 0;
    break;
  case ListKey::end:
    target = n - 1;
    break;
  case ListKey::page_down:
    // With first 10 and visible 5, row 12 goes to 14, the last row shown; from 14 it goes on to
    // 19.
    target = s < f + v - 1 ? f + v - 1 : s + v;
    break;
  case ListKey::page_up:
    target = s > f ? f : s - v;
    break;
  }
  return static_cast<std::size_t>(std::clamp<std::int64_t>(target, 0, n - 1));
}

std::size_t reveal_row(std::size_t row, std::size_t first, std::size_t visible) {
  if (row < first)
    return row;
  // Row 20 with first 10 and visible 5 gives 16, so rows 16 to 20 show and the row sits at the
  // bottom.
  if (row >= first + visible)
    return row - visible + 1;
  return first;
}

std::optional<ListKey> pressed_list_key() {
  static constexpr std::array<std::pair<int, ListKey>, 6> keys{{{GLFW_KEY_DOWN, ListKey::down},
                                                                {GLFW_KEY_UP, ListKey::up},
                                                                {GLFW_KEY_HOME, ListKey::home},
                                                                {GLFW_KEY_END, ListKey::end},
                                                                {GLFW_KEY_PAGE_DOWN, ListKey::page_down},
                                                                {GLFW_KEY_PAGE_UP, ListKey::page_up}}};
  std::optional<ListKey> pressed;
  // No break on a hit: all six keys are asked, and a later table entry wins.
  for (auto [glfw, key] : keys)
    if (key_pressed(glfw))
      pressed = key;
  return pressed;
}

} // namespace tov::winui
