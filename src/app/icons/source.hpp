#pragma once
// A picture handed to the image loaders: its address and its encoded bytes.
// Loaders cache by address, so the address carries everything in which two
// pictures differ (set, size, colour).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/theme/record.hpp"

namespace tov::themeicons {

struct ImageSource {
  std::string address; // "bytes://tov/..."
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
};

// A picture with the colour it is painted with (white leaves it as it is).
struct IconImage {
  ImageSource source;
  theme::Color tint = theme::k_white;
};

// A rectangle in points.
struct Rect {
  float left = 0, top = 0, right = 0, bottom = 0;
  float width() const { return right - left; }
  float height() const { return bottom - top; }
};

} // namespace tov::themeicons
