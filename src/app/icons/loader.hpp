#pragma once
// What the window code draws for an image source: its pixels from the raster
// cache, or, when the picture cannot be read (a broken SVG document, a
// refused PNG file), nothing: one clear pixel, which the painter leaves
// out. Each failure is logged once per address.

#include <cstdint>
#include <optional>

#include "app/icons/raster.hpp"

namespace tov::icons {

struct PaintPixels {
  Pixels pixels;                  // never null
  std::optional<IconError> error; // set when the picture could not be read
};

PaintPixels pixels_for_paint(const themeicons::ImageSource& source, std::uint32_t width, std::uint32_t height,
                             RasterCache& cache = raster_cache());

} // namespace tov::icons
