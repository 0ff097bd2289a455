#include "app/model/profile_folder.hpp"

#include "base/white_space.hpp"
#include "platform/folders.hpp"

namespace tov::dialogs {
std::filesystem::path resolve_against(std::string_view folder,
                                      const std::optional<std::filesystem::path>& home) {
  std::filesystem::path path(text::trim(folder));
  if (path.is_absolute() || !home)
    return path;
  return *home / path;
}

std::filesystem::path resolve_against_profile(std::string_view folder) {
  return resolve_against(folder, platform::home_dir());
}

} // namespace tov::dialogs
