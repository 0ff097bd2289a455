#include "app/model/profile_folder.hpp"

#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "platform/folders.hpp"

namespace tov::model {
namespace {

// The path's own text with what is not UTF-8 replaced.
std::string display_text(const std::filesystem::path& path) {
  return utf8::sanitized(path.native());
}

} // namespace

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

std::string path_for_display_under(const std::filesystem::path& path,
                                   const std::optional<std::filesystem::path>& home) {
  if (!home || home->empty())
    return display_text(path);
  // Compared by names: "/home/ann" holds "/home/ann/x" but not "/home/anna".
  // A trailing separator of the home folder is an empty last name, not one
  // that has to match.
  auto at = path.begin();
  for (auto name = home->begin(); name != home->end(); ++name) {
    if (name->empty() && std::next(name) == home->end())
      break;
    if (at == path.end() || *at != *name)
      return display_text(path);
    ++at;
  }
  std::filesystem::path rest;
  for (; at != path.end(); ++at)
    if (!at->empty())
      rest /= *at;
  return display_text(rest);
}

std::string path_for_display(const std::filesystem::path& path) {
  return path_for_display_under(path, platform::home_dir());
}

} // namespace tov::model
