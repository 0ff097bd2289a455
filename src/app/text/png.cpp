/*
 * Converts between premultiplied pixels in memory and the straight alpha stored in PNG files, and
 * measures how far two pictures differ. write_png checks the size, divides the alpha out, encodes
 * and saves. read_png goes the other way, with the file length and the header's size checked
 * before decoding.
 */
#include "app/text/png.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "app/icons/png.hpp"
#include "i18n/save.hpp"
#include "platform/small_file.hpp"

namespace tov::text {
namespace {

// Adding half the divisor rounds to nearest: v 64 at alpha 128 gives (16320 + 64) / 128 = 128, and
// multiply brings that back to 64. Alpha 0 gives 0, which avoids the division, and a channel above
// its alpha is clamped to 255.
std::uint8_t unmultiply(std::uint8_t v, std::uint8_t a) {
  return a == 0 ? 0 : std::uint8_t(std::min(255u, (unsigned(v) * 255u + a / 2u) / a));
}
std::uint8_t multiply(std::uint8_t v, std::uint8_t a) {
  return std::uint8_t((unsigned(v) * a + 127u) / 255u);
}

} // namespace

std::expected<void, TextError> write_png(const std::filesystem::path& path, const RgbaImage& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != std::size_t(image.width) * std::size_t(image.height))
    return std::unexpected(TextError::image_unwritable);
  icons::Image straight{std::uint32_t(image.width), std::uint32_t(image.height), {}};
  straight.rgba.reserve(image.pixels.size() * 4);
  for (const theme::Color& c : image.pixels) {
    straight.rgba.push_back(unmultiply(c.r, c.a));
    straight.rgba.push_back(unmultiply(c.g, c.a));
    straight.rgba.push_back(unmultiply(c.b, c.a));
    straight.rgba.push_back(c.a);
  }
  auto encoded = icons::encode_png(straight);
  if (!encoded)
    return std::unexpected(TextError::image_unwritable);
  if (!i18n::save_atomic(path,
                         std::string_view(reinterpret_cast<const char*>(encoded->data()), encoded->size())))
    return std::unexpected(TextError::image_unwritable);
  return {};
}

std::expected<RgbaImage, TextError> read_png(const std::filesystem::path& path, ImageLimits limits) {
  // Even stored without compression, a picture within the limits takes less
  // than this; a longer file is not one we would accept.
  const std::uintmax_t most_bytes = std::uintmax_t(limits.max_width) * limits.max_height * 8 + (1u << 20);
  // With the default limits the cap is 8192 * 8192 * 8 + 1048576 = 537919488 bytes, computed in at
  // least 64 bits.
  auto file = platform::read_small_file(path, most_bytes);
  if (!file)
    return std::unexpected(TextError::image_unreadable);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(file->data()),
                                            file->size());
  auto size = icons::png_size(bytes);
  if (!size)
    return std::unexpected(TextError::image_unreadable);
  // Each side is checked here because decode_png gets a single bound, the larger limit: with 100
  // by 4000 allowed, that bound alone would not tell a width of 4000 from a permitted one. A zero
  // side is reported as too large as well.
  if (size->first == 0 || size->second == 0 || size->first > limits.max_width ||
      size->second > limits.max_height)
    return std::unexpected(TextError::image_too_large);
  auto decoded = icons::decode_png(bytes, std::max(limits.max_width, limits.max_height));
  if (!decoded)
    return std::unexpected(decoded.error() == icons::IconError::too_large ? TextError::image_too_large
                                                                          : TextError::image_unreadable);
  RgbaImage image(int(decoded->width), int(decoded->height), theme::Color{0, 0, 0, 0});
  const std::vector<std::uint8_t>& straight = decoded->rgba;
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const std::uint8_t a = straight[i * 4 + 3];
    image.pixels[i] = {multiply(straight[i * 4], a), multiply(straight[i * 4 + 1], a),
                       multiply(straight[i * 4 + 2], a), a};
  }
  return image;
}

std::optional<int> max_channel_difference(const RgbaImage& a, const RgbaImage& b) {
  if (a.width != b.width || a.height != b.height)
    return std::nullopt;
  int worst = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    const theme::Color x = a.pixels[i];
    const theme::Color y = b.pixels[i];
    // The subtraction is done in int, so 10 against 250 gives 240 with no wraparound; alpha counts
    // like a colour.
    worst =
        std::max({worst, std::abs(x.r - y.r), std::abs(x.g - y.g), std::abs(x.b - y.b), std::abs(x.a - y.a)});
  }
  return worst;
}

} // namespace tov::text
