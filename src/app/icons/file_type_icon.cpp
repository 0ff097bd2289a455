#include "app/icons/file_type_icon.hpp"

#include <algorithm>
#include <mutex>

#include "app/icons/builtin_files.hpp"
#include "app/icons/fileicons.hpp"
#include "app/icons/raster.hpp"

namespace tov::fileicons {
namespace {

constexpr std::uint32_t k_max_side = 1024;

std::optional<IconImage> straight(const icons::Image& image, std::uint32_t side) {
  if (image.width != side || image.height != side || image.rgba.size() < std::size_t(side) * side * 4)
    return std::nullopt;
  IconImage out{side, image.rgba};
  out.rgba.resize(std::size_t(side) * side * 4);
  // The rasteriser premultiplies; a picture for another program's window does not.
  for (std::size_t i = 0; i < out.rgba.size(); i += 4)
    if (const unsigned a = out.rgba[i + 3]; a != 0 && a != 255)
      for (std::size_t c = 0; c < 3; ++c)
        out.rgba[i + c] = static_cast<std::uint8_t>(std::min(255U, (out.rgba[i + c] * 255U + a / 2) / a));
  return out;
}

std::optional<IconImage> builtin(const FileIconKey& kind, std::uint32_t side) {
  const themeicons::ImageSource source = builtin_file_icon(icon_name(kind), side);
  if (!source.bytes)
    return std::nullopt;
  auto drawn = icons::render_source(*source.bytes, side, side);
  if (!drawn)
    return std::nullopt;
  return straight(*drawn, side);
}

} // namespace

std::optional<IconImage> file_type_icon(const FileIconKey& kind, std::uint32_t side) {
  if (side == 0 || side > k_max_side)
    return std::nullopt;
  static std::mutex lookups;
  std::lock_guard lock(lookups);
  if (auto system = load_system_icon(kind, side); system && *system)
    if (auto image = straight(**system, side))
      return image;
  return builtin(kind, side);
}

std::optional<IconImage> ready_file_type_icon(const FileIconKey& kind, std::uint32_t side) {
  if (side == 0 || side > k_max_side)
    return std::nullopt;
  if (auto ready = file_icon_cache().lookup(kind, side, [] {}); ready && *ready)
    if (auto image = straight(**ready, side))
      return image;
  return builtin(kind, side);
}

} // namespace tov::fileicons
