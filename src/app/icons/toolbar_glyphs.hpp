#pragma once
// The 11 built-in toolbar pictures: stroked glyphs on a 24-unit grid in a
// two-colour gradient, drawn when the theme's set has no picture for a button.

#include <array>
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

// The SVG document of a glyph in the given gradient.
std::string toolbar_document(const ToolbarGlyph& glyph, std::string_view start, std::string_view end);

} // namespace tov::themeicons
