#pragma once
// One glyph drawn by FreeType as 8-bit coverage at a whole-pixel size, the
// form the glyph atlas stores. Thread of the face (the UI thread).

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "app/text/error.hpp"
#include "app/text/faces.hpp"

namespace tov::text {

struct GlyphBitmap {
  int width = 0;
  int height = 0;
  int left = 0;                       // from the pen to the bitmap's left edge, pixels
  int top = 0;                        // from the baseline up to the bitmap's top edge, pixels
  std::vector<std::uint8_t> coverage; // width * height, row-major
};

// An empty glyph (a space) is a bitmap of no pixels.
std::expected<GlyphBitmap, TextError> rasterize(const Face& face, std::uint32_t glyph, int size_px);

// The coverage of one glyph in the "classic" look: grid-fitted by the
// hinter and aliased (every pixel fully in or out), each pixel's coverage
// byte repeated in all four bytes of a u32; the offsets place the mask
// relative to the glyph's baseline origin (top counts downwards, negative
// above the baseline).
struct GlyphMask {
  std::vector<std::uint32_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t left = 0;
  std::int32_t top = 0;
};

// None for a glyph without ink (a blank), a size below one pixel, or a
// glyph the face cannot draw. The em size is rounded to whole pixels.
std::optional<GlyphMask> classic_glyph_mask(const Face& face, std::uint16_t glyph, float em_px);

} // namespace tov::text
