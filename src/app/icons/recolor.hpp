#pragma once
// Colour text for SVG documents and theme texts, and the recolouring of
// monochrome SVG pictures to a tint.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/theme/record.hpp"

namespace tov::themeicons {

// Red, green and blue without the alpha multiplied in.
std::array<std::uint8_t, 3> unmultiplied(theme::Color color);

// "#rrggbb" for an opaque colour, else "#rrggbbaa": lower-case hex of the
// unmultiplied channels, the alpha as stored.
std::string color_hex(theme::Color color);

// Rewrites the neutral colours (black, white, grey, and hex colours whose
// channels differ by less than 25) of fill, stroke, stop-color and color
// values to `color_text`; coloured marks, "none", currentColor and url(#id)
// stay.
std::string recolor_svg(std::string_view text, std::string_view color_text);

// Gives the root element fill="color_text" when it has no fill of its own.
std::string with_root_fill(std::string text, std::string_view color_text);

} // namespace tov::themeicons
