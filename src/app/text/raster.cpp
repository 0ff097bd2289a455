/*
 * Draws one glyph through FreeType, either as 8-bit coverage or as an on/off mask. Both functions
 * set the pixel size on the face, render into its glyph slot and copy the result out, since the
 * next load on that face overwrites the slot. Calls on one face therefore must not overlap.
 */
#include "app/text/raster.hpp"

#include <cmath>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace tov::text {

std::expected<GlyphBitmap, TextError> rasterize(const Face& face, std::uint32_t glyph, int size_px) {
  FT_Face ft = face.ft();
  if (size_px < 1 || FT_Set_Pixel_Sizes(ft, 0, FT_UInt(size_px)) != 0)
    return std::unexpected(TextError::raster_failed);
  if (FT_Load_Glyph(ft, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0 ||
      FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_NORMAL) != 0)
    return std::unexpected(TextError::raster_failed);
  const FT_Bitmap& source = ft->glyph->bitmap;
  // A glyph without ink, such as a space, has width 0 and yields an empty bitmap, not an error.
  if (source.pixel_mode != FT_PIXEL_MODE_GRAY && source.width != 0)
    return std::unexpected(TextError::raster_failed);
  GlyphBitmap bitmap;
  bitmap.width = int(source.width);
  bitmap.height = int(source.rows);
  bitmap.left = ft->glyph->bitmap_left;
  bitmap.top = ft->glyph->bitmap_top;
  bitmap.coverage.resize(std::size_t(bitmap.width) * std::size_t(bitmap.height));
  // Source rows lie pitch bytes apart, which can exceed the width, so they are copied one by one
  // into a packed buffer.
  for (int row = 0; row < bitmap.height; ++row)
    std::memcpy(bitmap.coverage.data() + std::size_t(row) * std::size_t(bitmap.width),
                source.buffer + std::ptrdiff_t(row) * source.pitch, std::size_t(bitmap.width));
  return bitmap;
}

std::optional<GlyphMask> classic_glyph_mask(const Face& face, std::uint16_t glyph, float em_px) {
  FT_Face ft = face.ft();
  const long size = std::lround(em_px);
  // The negated comparison refuses NaN too; 0.5 passes, as it rounds to 1.
  if (!(em_px >= 0.5F) || size > 4096 || FT_Set_Pixel_Sizes(ft, 0, FT_UInt(size)) != 0)
    return std::nullopt;
  if (FT_Load_Glyph(ft, glyph, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0 ||
      FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_MONO) != 0)
    return std::nullopt;
  const FT_Bitmap& source = ft->glyph->bitmap;
  if (source.width == 0 || source.rows == 0 || source.pixel_mode != FT_PIXEL_MODE_MONO)
    return std::nullopt;
  GlyphMask mask;
  mask.width = source.width;
  mask.height = source.rows;
  mask.left = ft->glyph->bitmap_left;
  // FreeType measures top upward from the baseline; here the sign is turned, so a top of 9 becomes
  // -9.
  mask.top = -ft->glyph->bitmap_top;
  mask.pixels.resize(std::size_t(mask.width) * mask.height);
  bool ink = false;
  for (std::uint32_t row = 0; row < mask.height; ++row) {
    const unsigned char* bits = source.buffer + std::ptrdiff_t(row) * source.pitch;
    for (std::uint32_t col = 0; col < mask.width; ++col) {
      // Eight pixels share a byte, leftmost in the highest bit: column 10 tests byte 1 with 0x20.
      const bool on = (bits[col / 8] & (0x80U >> (col % 8))) != 0;
      ink = ink || on;
      mask.pixels[std::size_t(row) * mask.width + col] = on ? 0xFFFFFFFFU : 0U;
    }
  }
  if (!ink)
    return std::nullopt;
  return mask;
}

} // namespace tov::text
