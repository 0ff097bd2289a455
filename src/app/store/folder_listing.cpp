#include "app/store/folder_listing.hpp"

#include <cerrno>
#include <system_error>

#include <dirent.h>

#include "base/entry_present.hpp"

namespace tov::store {
namespace {

namespace fs = std::filesystem;

std::optional<std::unordered_set<std::string>> read_names(const fs::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    // A folder that is not there holds nothing.
    if (errno == ENOENT || errno == ENOTDIR)
      return std::unordered_set<std::string>{};
    return std::nullopt;
  }
  std::unordered_set<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(dir))
    names.insert(entry->d_name);
  const bool complete = errno == 0;
  ::closedir(dir);
  if (!complete)
    return std::nullopt;
  return names;
}

} // namespace

bool FolderListing::present(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // A name relative to the current folder, or ending in a separator: asked
  // as it is.
  if (slash == std::string_view::npos || name.empty() || name == "." || name == "..")
    return entry_present(fs::path(path));
  const std::string_view folder = slash == 0 ? std::string_view("/") : path.substr(0, slash);
  if (last_names_ == nullptr || folder != last_folder_) {
    auto [at, fresh] = folders_.try_emplace(std::string(folder));
    if (fresh)
      at->second = read_names(fs::path(folder));
    last_folder_ = folder;
    last_names_ = &at->second;
  }
  if (!*last_names_)
    return entry_present(fs::path(path));
  return (*last_names_)->contains(std::string(name));
}

void FolderListing::forget(const fs::path& folder) {
  folders_.erase(folder.native());
  last_names_ = nullptr;
}

} // namespace tov::store
