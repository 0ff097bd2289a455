#pragma once
// Names found in a folder: on disk (for the free-name search) and among the
// list's downloads.
//
// Threads: any; folder_names_lower reads the disk.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/model/item.hpp"

namespace tov::model {

// The file name of each readable entry of `folder` (invalid text replaced),
// in lower case; unreadable entries are skipped, and a folder that cannot be
// listed gives none.
std::vector<std::string> folder_names_lower(const std::filesystem::path& folder);

// The file name of the first download whose target's folder equals `folder`,
// compared component by component ("/a/b" and "/a//b/" are one folder).
std::optional<std::string> file_name_in_folder(const std::vector<Item>& items,
                                               const std::filesystem::path& folder);

// The paths of `paths` that name something on disk (a dangling link
// counts), in their order; the others are skipped.
std::vector<std::filesystem::path> existing_paths(const std::vector<std::filesystem::path>& paths);

} // namespace tov::model
