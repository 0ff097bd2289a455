#pragma once
// The built-in pictures numbered by the windows: the 11 toolbar pictures
// (0 to 10) and the options pages' pictures (12 to 22), stroked glyphs on a
// 24-unit grid in a two-colour gradient, drawn when the theme's set has no
// picture of its own.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tov::themeicons {

struct ToolbarGlyph {
  std::string_view icon_id;
  std::string_view name;
  std::string_view start; // gradient colours, "#rrggbb"
  std::string_view end;
  std::string_view elements; // paths, circles and rectangles without colours
};

extern const std::array<ToolbarGlyph, 11> TOOLBAR_GLYPHS;

// The options pages' pictures, numbers 12 to 22 in order.
inline constexpr std::size_t k_first_page_glyph = 12;
extern const std::array<ToolbarGlyph, 11> PAGE_GLYPHS;

// The picture numbered `number`; the options picture for a number that
// names none.
const ToolbarGlyph& glyph_numbered(std::size_t number);

// The SVG document of a glyph in the given gradient.
std::string toolbar_document(const ToolbarGlyph& glyph, std::string_view start, std::string_view end);

} // namespace tov::themeicons
