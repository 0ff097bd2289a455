#pragma once
// The classic look's toolbar: eleven large buttons with icons and labels
// under the menu bar, three of them split buttons with a drop-down arrow.
// The buttons shrink together to fit the window; a click hands back the
// button's command, or asks for a split button's drop-down menu.
//
// Threads: the UI thread, inside the main window's frame.

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "app/core/app/app.hpp"
#include "app/core/app/ui_command.hpp"
#include "app/mainwin/popup_menus.hpp"
#include "app/winui/paint.hpp"

namespace tov::main_window {

inline constexpr std::size_t k_toolbar_buttons = 11;

// Whether each button is enabled, from the list, the selection and the
// first queue.
std::array<bool, k_toolbar_buttons> toolbar_enabled(const app::App& app);

// The main part's width of each button given each label's natural width n
// (label width rounded + 12) for a panel `width` points wide: all at their
// natural width when they fit, else under one shared cap found by bisection,
// never below 66. The three split buttons take 15 points more.
std::array<float, k_toolbar_buttons> toolbar_widths(std::span<const float, k_toolbar_buttons> natural,
                                                    float width);
bool toolbar_split(std::size_t id);
// A button's label (English, translated in the context "toolbar") and the
// command of its main part.
std::string_view toolbar_label(std::size_t id);
app::UiCommand toolbar_command(std::size_t id);

struct ToolbarOutput {
  std::optional<app::UiCommand> command; // for the selection
  // A split button's arrow: the add-torrent menu, or the queue menu with
  // `start` (true for "Start Queue"); at (x, y).
  // The "»" button: the overflow menu of the buttons from `first_hidden` on.
  std::optional<main_window::MenuKind> menu_kind;
  bool start = false;
  std::size_t first_hidden = 0;
  float x = 0, y = 0;
};

// Draws the toolbar from (L, CT + 20) to (R, CT + 90).
ToolbarOutput draw_toolbar(const app::App& app, float content_top, float left, float right);

} // namespace tov::main_window
