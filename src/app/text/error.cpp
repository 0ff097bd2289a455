/*
 * Gives each `TextError` a fixed sentence; the views point at string literals, so they stay valid
 * for the whole run.
 */
#include "app/text/error.hpp"

namespace tov::text {

std::string_view error_text(TextError error) {
  // Without a default label, compilers that warn about unhandled enumerators can point out a new
  // kind that has no sentence here.
  switch (error) {
  case TextError::font_not_found:
    return "no installed font matches";
  case TextError::font_unreadable:
    return "the font file cannot be read";
  case TextError::bad_text:
    return "the text is not valid UTF-8 or is too long";
  case TextError::bidi_failed:
    return "the text's direction could not be resolved";
  case TextError::bad_size:
    return "the text size is out of range";
  case TextError::glyph_too_large:
    return "the glyph is larger than an atlas page";
  case TextError::raster_failed:
    return "the glyph could not be drawn";
  case TextError::image_unreadable:
    return "the picture is not a readable PNG";
  case TextError::image_too_large:
    return "the picture is too large";
  case TextError::image_unwritable:
    return "the picture could not be saved";
  }
  // Reached only by a value that is none of the enumerators, such as one made by a cast.
  return "unknown text error";
}

} // namespace tov::text
