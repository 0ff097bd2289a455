#pragma once
// The expander glyphs of the categories tree: the anti-aliased chevrons of
// palettes that ask for them, and the classic 9 x 9 plus and minus boxes.
//
// Threads: the UI thread, inside a frame (painting).

#include <array>
#include <cstdint>

#include <imgui.h>

#include "app/theme/record.hpp"

namespace tov::main_window {

// Coverage 0 (nothing) .. 223 (the full expander colour).
using ClosedChevron = std::array<std::array<std::uint8_t, 6>, 9>; // 6 wide, 9 high, pointing right
using OpenChevron = std::array<std::array<std::uint8_t, 9>, 6>;   // 9 wide, 6 high, pointing down
const ClosedChevron& closed_chevron();
const OpenChevron& open_chevron();

// A coverage value's colour between the tree's background and the expander.
theme::Color chevron_colour(theme::Color tree, theme::Color expander, std::uint8_t coverage);

// One pixel of the classic box (row, column 0..8).
theme::Color box_pixel(bool open, int row, int column);

// Paints the expander of a row whose top-left logical corner of the
// expander cell is (x, top): x is x0 + 11. Mirrored in a right-to-left region.
void paint_expander(ImDrawList& painter, float x0, float top, bool open, bool chevrons);

} // namespace tov::main_window
