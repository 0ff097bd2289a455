#pragma once
// What can go wrong turning icon bytes into pixels.

#include <string_view>

namespace tov::icons {

enum class IconError {
  not_png,       // the bytes are not a PNG file
  too_large,     // the header declares more pixels than we decode
  corrupt_png,   // a PNG file that fails while decoding
  encode_failed, // a PNG file could not be written
  bad_svg,       // an SVG document librsvg cannot parse
  svg_no_size,   // an SVG document without a size to draw at
  render_failed, // librsvg or cairo failed while drawing
  unreadable,    // a file that cannot be read
};

// One English sentence per kind, for logs.
std::string_view message(IconError error);

} // namespace tov::icons
