/*
 * Answers a frame's question about free space from a cache and refreshes that cache in the
 * background. cached_free_space returns the stored value at once and, when it is stale, posts
 * free_space_probe, which measures and then wakes the loop if the value differs.
 */
#include "app/core/health/free_space.hpp"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "app/core/app/app.hpp"
#include "app/model/category_folder.hpp"

namespace tov::app {
namespace {

// A test run's fixed reading; none when not set or not a number.
std::optional<std::uint64_t> fixed_reading() {
  const char* value = std::getenv("TOV_TEST_FREE_SPACE");
  if (value == nullptr)
    return std::nullopt;
  const std::string_view text(value);
  std::uint64_t bytes = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
  // The whole text has to be a number: "500" is taken, while "500MB" stops at the M and counts as
  // not set.
  if (error != std::errc() || end != text.data() + text.size() || text.empty())
    return std::nullopt;
  return bytes;
}

std::optional<std::uint64_t> measured(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // A download folder that is not made yet lives on its parent's drive.
  fs::path asked = folder;
  // Climbs until a directory is found or nothing is left to strip: the relative path "dl/new"
  // becomes "dl", then an empty path, which yields none.
  while (!fs::is_directory(asked, ec) && asked.has_relative_path())
    asked = asked.parent_path();
  if (fs::is_directory(asked, ec))
    if (auto space = fs::space(asked, ec); !ec)
      return space.available;
  return std::nullopt;
}

} // namespace

bool free_space_probe(const std::filesystem::path& folder, FreeSpaceCache& cache) {
  const std::optional<std::uint64_t> fixed = fixed_reading();
  const std::optional<std::uint64_t> bytes = fixed ? fixed : measured(folder);
  std::lock_guard guard(cache.mutex);
  // Going from none to a number, or back, counts as a change too.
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
  // Stamped before the probe has run, so the reads of the next frames don't queue more probes
  // behind a slow drive; a failed probe also waits out the interval.
  cache->refreshed = now;
  auto cached = cache->bytes;
  // The mutex is released before the job is posted, since the probe takes the same one.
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
