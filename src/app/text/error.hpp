#pragma once
// What can go wrong between a font file and a drawn line, one kind each.

#include <string_view>

namespace tov::text {

enum class TextError {
  font_not_found,   // fontconfig knows no font of that family or for that script
  font_unreadable,  // the file is missing or is not a font FreeType or HarfBuzz reads
  bad_text,         // the line is not valid UTF-8 or too long to lay out
  bidi_failed,      // ICU could not order the line
  bad_size,         // a text size that is not a positive number of pixels within reason
  glyph_too_large,  // a glyph does not fit on an empty atlas page
  raster_failed,    // FreeType could not draw a glyph
  image_unreadable, // not a PNG, or a damaged one
  image_too_large,  // a picture past the size we decode
  image_unwritable, // the PNG could not be encoded or saved
};

// One English sentence per kind, for logs.
std::string_view error_text(TextError error);

} // namespace tov::text
