/*
 * Measures how many buttons of a row fit before its right edge and builds the menu of the rest. A
 * count from either measure is also the index of the first button left out, which is where
 * overflow_menu starts.
 */
#include "app/mainwin/overflow_menu.hpp"

#include "app/mainwin/main_window.hpp"
#include "app/mainwin/shell_cards.hpp"
#include "app/mainwin/toolbar.hpp"

namespace tov::main_window {
namespace {

namespace command = app::command;

// The command of a chip's action, as a click on the chip itself gives it.
app::UiCommand chip_command(std::int32_t action) {
  return shell_action_command(ShellAction{.kind = action}).value_or(command::Scheduler{});
}

} // namespace

std::size_t buttons_that_fit(std::span<const float> widths, float gap, float left, float right, float more) {
  float x = left;
  for (std::size_t i = 0; i < widths.size(); ++i)
    x += widths[i] + (i > 0 ? gap : 0);
  if (x <= right)
    return widths.size();
  std::size_t fit = 0;
  x = left;
  for (; fit < widths.size(); ++fit) {
    const float end = x + (fit > 0 ? gap : 0) + widths[fit];
    // Widths 40, 40, 40, gap 4, left 0, right 100, more 20: the whole row would end at 128. After
    // the first button the "»" ends at 64, after the second at 108, so one fits.
    if (end + gap + more > right)
      break;
    x = end;
  }
  return fit;
}

std::size_t leading_that_fit(std::span<const float> widths, float gap, float left, float right) {
  std::size_t fit = 0;
  float x = left;
  for (; fit < widths.size(); ++fit) {
    const float end = x + (fit > 0 ? gap : 0) + widths[fit];
    if (end > right)
      break;
    x = end;
  }
  return fit;
}

app::CommandMenu overflow_menu(const app::App& app, OverflowRow row, std::size_t first_hidden) {
  app::CommandMenu menu;
  if (row == OverflowRow::toolbar) {
    const auto enabled = toolbar_enabled(app);
    for (std::size_t id = first_hidden; id < k_toolbar_buttons; ++id)
      menu.entries.push_back(menu.item(toolbar_label(id), toolbar_command(id), enabled[id]));
    return menu;
  }
  const auto chips = hero_chips(app);
  // A first_hidden at or past the current number of chips gives an empty menu.
  for (std::size_t i = first_hidden; i < chips.size(); ++i)
    menu.entries.push_back(menu.item(chips[i].label, chip_command(chips[i].action), chips[i].enabled));
  return menu;
}

} // namespace tov::main_window
