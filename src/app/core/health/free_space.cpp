#include "app/core/health/free_space.hpp"

#include "app/core/app/app.hpp"

namespace tov::app {

void free_space_probe(const std::filesystem::path& folder, FreeSpaceCache& cache) {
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
  cache.bytes = bytes;
}

} // namespace tov::app
