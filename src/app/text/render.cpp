/*
 * Draws a laid-out line glyph by glyph into a picture. draw_line asks packed_glyph for each
 * glyph's atlas slot, which rasterizes and inserts only on a miss, then reads the slot's coverage
 * bytes from the atlas page and blends the colour through them. An error for one glyph ends the
 * line and leaves the glyphs before it in the picture.
 */
#include "app/text/render.hpp"

#include <cmath>

#include "app/text/raster.hpp"

namespace tov::text {
namespace {

std::uint8_t scale(std::uint8_t v, unsigned by) {
  // Adding 127 rounds to nearest: 100 * 130 = 13000 gives 51, where plain division gives 50.
  return std::uint8_t((v * by + 127) / 255);
}

// Source-over with premultiplied colours.
void blend(theme::Color& dst, theme::Color color, std::uint8_t coverage) {
  const theme::Color src{scale(color.r, coverage), scale(color.g, coverage), scale(color.b, coverage),
                         scale(color.a, coverage)};
  // With premultiplied input no source channel exceeds src.a, and the scaled destination is at
  // most keep, so the sums below stay within 255.
  const unsigned keep = 255u - src.a;
  dst = {std::uint8_t(src.r + scale(dst.r, keep)), std::uint8_t(src.g + scale(dst.g, keep)),
         std::uint8_t(src.b + scale(dst.b, keep)), std::uint8_t(src.a + scale(dst.a, keep))};
}

} // namespace

std::expected<AtlasSlot, TextError> packed_glyph(GlyphAtlas& atlas, const Face& face, std::uint32_t glyph,
                                                 std::uint32_t size_px) {
  const GlyphKey key{face.id(), glyph, size_px};
  if (auto slot = atlas.find(key))
    return *slot;
  auto bitmap = rasterize(face, glyph, int(size_px));
  if (!bitmap)
    return std::unexpected(bitmap.error());
  return atlas.insert(key, *bitmap);
}

std::expected<void, TextError> draw_line(RgbaImage& image, GlyphAtlas& atlas, const LineLayout& line, float x,
                                         float y, theme::Color color) {
  const auto size_px = std::uint32_t(std::lround(line.size_px));
  for (const PlacedGlyph& glyph : line.glyphs) {
    const Face& face = *line.faces[glyph.face];
    auto slot = packed_glyph(atlas, face, glyph.glyph, size_px);
    if (!slot)
      return std::unexpected(slot.error());
    const std::vector<std::uint8_t>& page = atlas.pixels(slot->page);
    const int left = int(std::lround(x + glyph.x)) + slot->left;
    // Image rows count downwards while glyph.y and slot->top count upwards, so both are
    // subtracted.
    const int top = int(std::lround(y - glyph.y)) - slot->top;
    for (int row = 0; row < slot->height; ++row) {
      const int py = top + row;
      if (py < 0 || py >= image.height)
        continue;
      for (int col = 0; col < slot->width; ++col) {
        const int px = left + col;
        if (px < 0 || px >= image.width)
          continue;
        const std::uint8_t coverage =
            page[std::size_t(slot->y + row) * std::size_t(atlas.page_width()) + std::size_t(slot->x + col)];
        if (coverage != 0)
          blend(image.at(px, py), color, coverage);
      }
    }
  }
  return {};
}

} // namespace tov::text
