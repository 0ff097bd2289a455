/*
 * Collects a theme's icon files from its size folders, builds them into one set and publishes that
 * set in the shared icon cache under its name.
 */
#include "app/icons/folder_set.hpp"

#include <memory>
#include <vector>

#include "app/icons/iconset.hpp"
#include "app/icons/ids.hpp"
#include "app/icons/registry.hpp"
#include "platform/small_file.hpp"

namespace tov::themeicons {

bool register_icon_set(const std::string& set_name, const std::filesystem::path& folder, bool mono) {
  std::vector<IconFile> files;
  for (std::uint32_t size : {16u, 24u, 32u, 48u})
    for (const IconId& row : ICON_IDS) {
      // Every name that can be read is kept, not just the first, each with its size; choosing
      // between them is left to build_icon_set.
      std::string id(row.id);
      for (const std::string& name : {id + "-symbolic.svg", id + "-symbolic.png", id + ".svg", id + ".png"})
        if (auto bytes =
                platform::read_small_file(folder / std::to_string(size) / name, k_max_theme_icon_file))
          files.push_back(
              {name, size, std::make_shared<const std::vector<std::uint8_t>>(bytes->begin(), bytes->end())});
    }
  if (files.empty())
    return false;
  // Built before the cache lock is taken, so the lock is held only for the store.
  auto set = std::make_shared<const IconSet>(build_icon_set(std::move(files), mono));
  if (auto guard = icon_cache_lock())
    guard->store(set_name, std::move(set));
  return true;
}

} // namespace tov::themeicons
