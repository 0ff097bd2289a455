#include "app/text/png.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include <png.h>

#include "i18n/save.hpp"

namespace tov::text {
namespace {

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
  std::vector<std::uint8_t> straight;
  straight.reserve(image.pixels.size() * 4);
  for (const theme::Color& c : image.pixels) {
    straight.push_back(unmultiply(c.r, c.a));
    straight.push_back(unmultiply(c.g, c.a));
    straight.push_back(unmultiply(c.b, c.a));
    straight.push_back(c.a);
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(image.width);
  png.height = png_uint_32(image.height);
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, straight.data(), 0, nullptr))
    return std::unexpected(TextError::image_unwritable);
  std::string bytes(size, '\0');
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, straight.data(), 0, nullptr))
    return std::unexpected(TextError::image_unwritable);
  bytes.resize(size);
  if (!i18n::save_atomic(path, bytes))
    return std::unexpected(TextError::image_unwritable);
  return {};
}

std::expected<RgbaImage, TextError> read_png(const std::filesystem::path& path, ImageLimits limits) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str()))
    return std::unexpected(TextError::image_unreadable);
  if (png.width == 0 || png.height == 0 || png.width > limits.max_width || png.height > limits.max_height) {
    png_image_free(&png);
    return std::unexpected(TextError::image_too_large);
  }
  png.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> straight(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, straight.data(), 0, nullptr)) {
    png_image_free(&png);
    return std::unexpected(TextError::image_unreadable);
  }
  RgbaImage image(int(png.width), int(png.height), theme::Color{0, 0, 0, 0});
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
    worst =
        std::max({worst, std::abs(x.r - y.r), std::abs(x.g - y.g), std::abs(x.b - y.b), std::abs(x.a - y.a)});
  }
  return worst;
}

} // namespace tov::text
