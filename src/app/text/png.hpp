#pragma once
// PNG files for pictures of drawn text: screenshots kept as test output and
// the references they are compared with, in premultiplied colours. The
// encoding itself is the icons' PNG codec. Pure file work; any thread.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>

#include "app/text/error.hpp"
#include "app/text/render.hpp"

namespace tov::text {

// Written whole or not at all (save_atomic), straight alpha as PNG wants.
std::expected<void, TextError> write_png(const std::filesystem::path& path, const RgbaImage& image);

// A picture wider or taller than the limits is refused from its header,
// before any pixel is decoded or memory is set aside for it.
struct ImageLimits {
  std::uint32_t max_width = 8192;
  std::uint32_t max_height = 8192;
};
std::expected<RgbaImage, TextError> read_png(const std::filesystem::path& path, ImageLimits limits = {});

// The largest difference of one channel between two pictures of one size;
// none when their sizes differ.
std::optional<int> max_channel_difference(const RgbaImage& a, const RgbaImage& b);

} // namespace tov::text
