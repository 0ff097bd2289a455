#pragma once
// Drawing a laid-out line on the CPU into an RGBA picture, through the same
// glyph atlas the toolkit draws from: used for screenshots in tests and for
// pictures made without a window. UI thread (the atlas and faces are its).

#include <cstddef>
#include <expected>
#include <vector>

#include "app/text/atlas.hpp"
#include "app/text/error.hpp"
#include "app/text/shaper.hpp"
#include "app/theme/record.hpp"

namespace tov::text {

// Premultiplied 8-bit RGBA, row-major.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<theme::Color> pixels;

  RgbaImage() = default;
  RgbaImage(int w, int h, theme::Color fill)
      : width(w), height(h), pixels(std::size_t(w) * std::size_t(h), fill) {}
  theme::Color& at(int x, int y) { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
  const theme::Color& at(int x, int y) const {
    return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
  }
};

// The glyph's place in the atlas, drawn by FreeType and packed on first use.
std::expected<AtlasSlot, TextError> packed_glyph(GlyphAtlas& atlas, const Face& face, std::uint32_t glyph,
                                                 std::uint32_t size_px);

// Draws `line` with its pen starting at x and its baseline at y, in `color`
// (premultiplied) over what is there. Glyphs not yet in the atlas are drawn by
// FreeType and packed first. Pixels outside the picture are clipped.
std::expected<void, TextError> draw_line(RgbaImage& image, GlyphAtlas& atlas, const LineLayout& line, float x,
                                         float y, theme::Color color);

} // namespace tov::text
