#pragma once
// The "»" button at the end of a row of buttons too long for its window:
// the classic toolbar and the shell's chips draw the buttons that fit and
// then this button, whose menu lists the buttons left out, each with its
// command and its enabled state as the button would have it.
//
// Threads: the UI thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "app/core/app/app.hpp"
#include "app/mainwin/command_menu.hpp"

namespace tov::main_window {

// The toolbar's "»" button's width, and the label of every such button.
inline constexpr float k_overflow_width = 28;
inline constexpr std::string_view k_overflow_label = "\u00bb";

// Which row the menu stands for.
enum class OverflowRow : std::uint8_t { toolbar, chips };

// How many of the buttons of `widths` (each the room it takes, `gap` apart)
// fit from `left` to `right`: all of them when they fit, else those that
// fit with the "»" button, `more` wide, after them.
std::size_t buttons_that_fit(std::span<const float> widths, float gap, float left, float right, float more);

// How many of the buttons of `widths` (`gap` apart), from the first on,
// end at or left of `right` when laid out from `left`: a row whose every
// button that fits is shown, whatever follows it.
std::size_t leading_that_fit(std::span<const float> widths, float gap, float left, float right);

// The menu of the buttons from `first_hidden` on.
app::CommandMenu overflow_menu(const app::App& app, OverflowRow row, std::size_t first_hidden);

} // namespace tov::main_window
