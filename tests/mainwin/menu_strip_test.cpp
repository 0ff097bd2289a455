// The menu bar's keyboard access and the toolbar's fitting, as pure
// decisions over what the keyboard did and how wide the window is.

#include "app/mainwin/menu_strip.hpp"
#include "app/mainwin/toolbar.hpp"

#include <gtest/gtest.h>

namespace tov::main_window {
namespace {

constexpr char k_access[5] = {'t', 'f', 'd', 'v', 'h'};

// One frame each: the keys of that frame.
std::optional<std::size_t> run(std::vector<MenuKeys> frames) {
  MenuStripState state;
  std::optional<std::size_t> opened;
  for (const auto& keys : frames)
    if (auto chosen = keyboard_menu_choice(state, keys, k_access))
      opened = chosen;
  return opened;
}

MenuKeys alt() {
  return {.alt = true};
}

TEST(MenuKeyboard, WhichMenuOpens) {
  struct Case {
    std::string_view name;
    std::vector<MenuKeys> frames;
    std::optional<std::size_t> opened;
  } cases[] = {
      {"Alt down and up", {alt(), {}}, 0},
      {"Alt held, no release yet", {alt(), alt()}, std::nullopt},
      {"Alt, a click, then up", {alt(), {.alt = true, .something_pressed = true}, {}}, std::nullopt},
      {"Alt+D", {alt(), {.alt = true, .candidate = 'd', .something_pressed = true}}, 2},
      {"Alt+Q matches nothing",
       {alt(), {.alt = true, .candidate = 'q', .something_pressed = true}, {}},
       std::nullopt},
      {"F10", {{.something_pressed = true, .f10_alone = true}}, 0},
      {"Shift+F10", {{.shift = true, .something_pressed = true}}, std::nullopt},
      {"Alt+H then up opens Help only",
       {alt(), {.alt = true, .candidate = 'h', .something_pressed = true}, {}},
       4},
  };
  for (const auto& c : cases)
    EXPECT_EQ(run(c.frames), c.opened) << c.name;
}

TEST(Toolbar, ButtonsShareOneCapWhenTheyDoNotFit) {
  std::array<float, k_toolbar_buttons> natural{};
  natural.fill(80);
  natural[6] = 120; // "Delete Completed"
  // All at their natural widths: 10 x 80 + 120 + 3 x 15 = 965.
  auto wide = toolbar_widths(natural, 965);
  EXPECT_EQ(wide[6], 120);
  EXPECT_EQ(wide[0], 80);
  // 10 points short: only the widest gives way.
  auto tight = toolbar_widths(natural, 955);
  EXPECT_EQ(tight[6], 110);
  EXPECT_EQ(tight[0], 80);
  // Far too narrow: never below 66.
  auto narrow = toolbar_widths(natural, 300);
  for (float w : narrow)
    EXPECT_EQ(w, 66);
  EXPECT_TRUE(toolbar_split(1) && toolbar_split(9) && toolbar_split(10) && !toolbar_split(0));
}

} // namespace
} // namespace tov::main_window
