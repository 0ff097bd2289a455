/*
 * Reads and writes PNG data through libpng's simplified API and converts pixels between the two
 * alpha forms. decode_png first asks png_size for the declared dimensions and allocates the pixel
 * buffer only once they are within bounds. Failures come back as IconError values.
 */
#include "app/icons/png.hpp"

#include <png.h>

#include <algorithm>
#include <cstring>

namespace tov::icons {

namespace {

constexpr std::uint8_t k_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

std::uint32_t read_be32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

} // namespace

std::expected<std::pair<std::uint32_t, std::uint32_t>, IconError>
png_size(std::span<const std::uint8_t> bytes) {
  // Signature, then the IHDR chunk: length, type, width, height.
  if (bytes.size() < 24 || std::memcmp(bytes.data(), k_signature, 8) != 0 ||
      std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
    return std::unexpected(IconError::not_png);
  // Width and height sit at offsets 16 and 20, after the 8-byte signature and the chunk's length
  // and type; the check for 24 bytes above covers both reads.
  return std::pair{read_be32(bytes.data() + 16), read_be32(bytes.data() + 20)};
}

std::expected<Image, IconError> decode_png(std::span<const std::uint8_t> bytes, std::uint32_t max_side) {
  auto size = png_size(bytes);
  if (!size)
    return std::unexpected(size.error());
  auto [w, h] = *size;
  if (w == 0 || h == 0)
    return std::unexpected(IconError::corrupt_png);
  if (w > max_side || h > max_side)
    return std::unexpected(IconError::too_large);

  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
    return std::unexpected(IconError::corrupt_png);
  // The header libpng read must be the one we checked.
  if (png.width != w || png.height != h) {
    // The successful begin call left reader state in png, which this early return has to release.
    png_image_free(&png);
    return std::unexpected(IconError::corrupt_png);
  }
  png.format = PNG_FORMAT_RGBA;
  // With the default cap the largest buffer is 2048 × 2048 × 4 bytes, 16 MiB. The row stride of 0
  // below tells libpng that the rows are tightly packed.
  Image image{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
  if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
    png_image_free(&png);
    return std::unexpected(IconError::corrupt_png);
  }
  return image;
}

std::expected<std::vector<std::uint8_t>, IconError> encode_png(const Image& image) {
  // libpng gets only a pointer to the pixels, so a buffer that does not match the dimensions must
  // be refused before the write.
  if (image.width == 0 || image.height == 0 ||
      image.rgba.size() != std::size_t(image.width) * image.height * 4)
    return std::unexpected(IconError::encode_failed);
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGBA;
  // Encoded once, into a buffer no encoding can outgrow (libpng's bound):
  // a first pass that only measures the size would compress it all twice.
  std::vector<std::uint8_t> out(PNG_IMAGE_PNG_SIZE_MAX(png));
  // Goes in as the buffer's capacity and comes back as the number of bytes written, to which the
  // buffer is then cut.
  png_alloc_size_t size = out.size();
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.rgba.data(), 0, nullptr))
    return std::unexpected(IconError::encode_failed);
  out.resize(size);
  return out;
}

// Adding 127 rounds to the nearest value: 200 at alpha 128 gives (25600 + 127) / 255 = 100.
void premultiply(Image& image) {
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    unsigned a = image.rgba[i + 3];
    for (int c = 0; c < 3; ++c)
      image.rgba[i + c] = std::uint8_t((image.rgba[i + c] * a + 127) / 255);
  }
}

// Rounding makes the round trip inexact: 100 at alpha 128 comes back as (25500 + 64) / 128 = 199,
// not 200.
void unpremultiply(Image& image) {
  for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
    unsigned a = image.rgba[i + 3];
    // Alpha 0 would divide by zero, and alpha 255 changes nothing.
    if (a == 0 || a == 255)
      continue;
    // The clamp matters for a colour above its alpha: 200 at alpha 100 would give 510 and wrap in
    // a byte.
    for (int c = 0; c < 3; ++c)
      image.rgba[i + c] = std::uint8_t(std::min(255u, (image.rgba[i + c] * 255 + a / 2) / a));
  }
}

} // namespace tov::icons
