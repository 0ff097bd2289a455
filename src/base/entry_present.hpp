#pragma once

#include <filesystem>
#include <system_error>

namespace tov {

// Whether anything is at `path`: a dangling link counts, and a path that
// cannot be asked about counts as nothing.
inline bool entry_present(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

} // namespace tov
