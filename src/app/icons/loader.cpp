#include "app/icons/loader.hpp"

#include <spdlog/spdlog.h>

#include <mutex>
#include <string>
#include <unordered_set>

#include "base/log.hpp"

namespace tov::icons {

PaintPixels pixels_for_paint(const themeicons::ImageSource& source, std::uint32_t width, std::uint32_t height,
                             RasterCache& cache) {
  auto pixels = cache.get(source, width, height);
  if (pixels)
    return {*pixels, std::nullopt};
  IconError error = pixels.error();
  // One clear pixel, shared: what a picture that cannot be read shows.
  static const Pixels nothing = std::make_shared<const Image>(Image{1, 1, std::vector<std::uint8_t>(4)});
  // The cache remembers the failure, so this runs once per address and size.
  static std::mutex logged_mutex;
  static std::unordered_set<std::string> logged;
  std::lock_guard lock(logged_mutex);
  if (logged.size() > 1024)
    logged.clear();
  if (logged.insert(source.address).second)
    log::logger("tolvane::theme")->warn("{}: {}", source.address, message(error));
  return {nothing, error};
}

} // namespace tov::icons
