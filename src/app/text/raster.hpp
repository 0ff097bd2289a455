#pragma once
// One glyph drawn by FreeType as 8-bit coverage at a whole-pixel size, the
// form the glyph atlas stores. Thread of the face (the UI thread).

#include <cstdint>
#include <expected>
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

} // namespace tov::text
