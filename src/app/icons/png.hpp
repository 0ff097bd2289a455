#pragma once
// PNG files to and from 8-bit RGBA pixels. The size a file declares is checked
// before any pixel is decoded: a small file must not make us allocate
// hundreds of megabytes.

#include <cstdint>
#include <expected>
#include <span>
#include <utility>
#include <vector>

#include "app/icons/error.hpp"

namespace tov::icons {

// Rows top to bottom, 4 bytes a pixel (R, G, B, A).
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// Icons are small: nothing we decode is wider or taller than this.
inline constexpr std::uint32_t k_max_image_side = 2048;

// The width and height in the file's header, without decoding.
std::expected<std::pair<std::uint32_t, std::uint32_t>, IconError>
png_size(std::span<const std::uint8_t> bytes);

// Decodes to unpremultiplied RGBA. A file whose header declares a side over
// `max_side` is refused before decoding.
std::expected<Image, IconError> decode_png(std::span<const std::uint8_t> bytes,
                                           std::uint32_t max_side = k_max_image_side);

// Encodes unpremultiplied RGBA.
std::expected<std::vector<std::uint8_t>, IconError> encode_png(const Image& image);

// Between premultiplied and unpremultiplied alpha, in place.
void premultiply(Image& image);
void unpremultiply(Image& image);

} // namespace tov::icons
