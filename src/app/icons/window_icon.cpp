#include "app/icons/window_icon.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "icon_assets.hpp"

namespace tov::app {
namespace {

// The windows' icon is the large picture (window managers scale it down for
// their lists and switchers); the painters draw the 48-point one.
constexpr std::string_view k_window_icon_path = "app/tov-256.png";
constexpr std::string_view k_icon_path = "app/tov-48.png";

std::shared_ptr<const icons::Image> decoded(std::string_view path) {
  const auto files = icons::assets();
  const auto file = std::ranges::find(files, path, &embed::File::path);
  if (file == files.end())
    return std::make_shared<const icons::Image>();
  auto image = icons::decode_png(std::span<const std::uint8_t>(file->bytes.data(), file->bytes.size()));
  if (!image)
    return std::make_shared<const icons::Image>();
  return std::make_shared<const icons::Image>(std::move(*image));
}

} // namespace

const themeicons::ImageSource* program_icon_source() {
  static const std::optional<themeicons::ImageSource> k_source =
      []() -> std::optional<themeicons::ImageSource> {
    const auto files = icons::assets();
    const auto file = std::ranges::find(files, k_icon_path, &embed::File::path);
    if (file == files.end())
      return std::nullopt;
    return themeicons::ImageSource{
        "bytes://../assets/icons/app/tov-48.png",
        std::make_shared<const std::vector<std::uint8_t>>(file->bytes.begin(), file->bytes.end())};
  }();
  return k_source ? &*k_source : nullptr;
}

std::shared_ptr<const icons::Image> window_icon() {
  // NOTE: a function-local static is initialised once, and threads that
  // ask meanwhile wait for it.
  static const std::shared_ptr<const icons::Image> k_icon = decoded(k_window_icon_path);
  return k_icon;
}

std::shared_ptr<const icons::Image> small_program_icon() {
  static const std::shared_ptr<const icons::Image> k_icon = decoded(k_icon_path);
  return k_icon;
}

} // namespace tov::app
