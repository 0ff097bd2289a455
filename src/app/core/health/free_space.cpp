#include "app/core/health/free_space.hpp"

#include "app/core/app/app.hpp"
#include "app/model/category_folder.hpp"

namespace tov::app {

bool free_space_probe(const std::filesystem::path& folder, FreeSpaceCache& cache) {
  namespace fs = std::filesystem;
  std::optional<std::uint64_t> bytes;
  std::error_code ec;
  // A download folder that is not made yet lives on its parent's drive.
  fs::path asked = folder;
  while (!fs::is_directory(asked, ec) && asked.has_relative_path())
    asked = asked.parent_path();
  if (fs::is_directory(asked, ec))
    if (auto space = fs::space(asked, ec); !ec)
      bytes = space.available;
  std::lock_guard guard(cache.mutex);
  const bool changed = cache.bytes != bytes;
  cache.bytes = bytes;
  return changed;
}

std::optional<std::uint64_t> cached_free_space(App& app) {
  auto cache = app.free_space;
  std::unique_lock lock(cache->mutex);
  auto now = std::chrono::steady_clock::now();
  if (cache->refreshed && now - *cache->refreshed < k_free_space_refresh)
    return cache->bytes;
  cache->refreshed = now;
  auto cached = cache->bytes;
  lock.unlock();
  std::filesystem::path folder =
      model::category_folder(model::Category{}, app.downloads_dir, app.settings.category_dirs);
  if (app.engine)
    app.engine->runtime().post_blocking([cache, folder, wake = app.wake] {
      if (free_space_probe(folder, *cache) && wake)
        wake();
    });
  return cached;
}

} // namespace tov::app
