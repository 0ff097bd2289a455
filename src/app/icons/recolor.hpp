#pragma once
// Colour text for SVG documents and theme texts, and the recolouring of
// monochrome SVG pictures to a tint.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/theme/record.hpp"

namespace tov::themeicons {

// Rewrites the neutral colours (black, white, grey, and hex colours whose
// channels differ by less than 25) of fill, stroke, stop-color and color
// values to `color_text`; coloured marks, "none", currentColor and url(#id)
// stay.
std::string recolor_svg(std::string_view text, std::string_view color_text);

// Gives the root element fill="color_text" when it has no fill of its own.
std::string with_root_fill(std::string text, std::string_view color_text);

} // namespace tov::themeicons
