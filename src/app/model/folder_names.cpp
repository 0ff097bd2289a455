/*
 * Looks up names by folder, from the disk or from the download list. The disk functions return
 * fewer results on an error and do not report it; the list lookup compares paths as text, so links
 * are not resolved.
 */
#include "app/model/folder_names.hpp"

#include <algorithm>

#include "base/text_case.hpp"
#include "base/utf8.hpp"

namespace tov::model {
namespace {

namespace fs = std::filesystem;

// The components without empty ones, so that separators doubled or at the
// end change nothing.
std::vector<fs::path> components(const fs::path& path) {
  std::vector<fs::path> parts;
  for (const fs::path& part : path)
    if (!part.empty())
      parts.push_back(part);
  return parts;
}

} // namespace

std::vector<std::string> folder_names_lower(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code overloads keep a folder that cannot be opened from throwing: `ec` is then set
  // and the loop never starts.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(text::lower(utf8::sanitized(it->path().filename().string())));
  return names;
}

std::optional<std::string> file_name_in_folder(const std::vector<Item>& items, const fs::path& folder) {
  const auto wanted = components(folder);
  for (const Item& item : items)
    if (components(item.dest.parent_path()) == wanted)
      return item.file_name;
  return std::nullopt;
}

std::vector<std::filesystem::path> existing_paths(const std::vector<std::filesystem::path>& paths) {
  std::vector<std::filesystem::path> kept;
  for (const auto& path : paths) {
    std::error_code ec;
    // symlink_status does not follow a link, so a dangling one is kept; a failed query yields a
    // status that `exists` counts as absent.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
      kept.push_back(path);
  }
  return kept;
}

} // namespace tov::model
