#include "app/icons/folder_set.hpp"

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "app/icons/iconset.hpp"
#include "app/icons/ids.hpp"
#include "app/icons/registry.hpp"

namespace tov::themeicons {

namespace {

std::optional<Bytes> read_icon_file(const std::filesystem::path& path) {
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status))
    return std::nullopt;
  if (std::filesystem::is_directory(status))
    return std::nullopt;
  auto size = std::filesystem::file_size(path, ec);
  if (ec || size > k_max_theme_icon_file)
    return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad())
    return std::nullopt;
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

} // namespace

bool register_icon_set(const std::string& set_name, const std::filesystem::path& folder, bool mono) {
  std::vector<IconFile> files;
  for (std::uint32_t size : {16u, 24u, 32u, 48u})
    for (const IconId& row : ICON_IDS) {
      std::string id(row.id);
      for (const std::string& name : {id + "-symbolic.svg", id + "-symbolic.png", id + ".svg", id + ".png"})
        if (auto bytes = read_icon_file(folder / std::to_string(size) / name))
          files.push_back({name, size, std::move(*bytes)});
    }
  if (files.empty())
    return false;
  auto set = std::make_shared<const IconSet>(build_icon_set(std::move(files), mono));
  if (auto guard = icon_cache_lock())
    guard->store(set_name, std::move(set));
  return true;
}

} // namespace tov::themeicons
