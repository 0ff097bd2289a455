#pragma once
// Where the downloads of a category go. The base folder is the download
// folder of the settings or of the dialog that asks.

#include <filesystem>
#include <span>
#include <string>
#include <utility>

#include "app/model/category.hpp"

namespace tov::model {

// The user's folder for a built-in kind: (category_key, folder as typed).
using CategoryDir = std::pair<std::string, std::string>;

// General: the base folder; kinds 1 to 6: the base folder and the English kind
// name (whatever the user renamed it to); kind 7: the base folder and the
// category's name made a safe file name (the base folder when the table lacks it).
std::filesystem::path category_default_folder(Category category, const std::filesystem::path& base);
// A custom category's own folder as stored when it has one, else the default.
std::filesystem::path category_own_folder(Category category, const std::filesystem::path& base);
// The folder a download of the category is added to or moved to: kind 7 as
// category_own_folder; a built-in kind by the first `dirs` pair whose key
// equals its key exactly (a relative folder taken from the home folder), else
// category_default_folder.
std::filesystem::path category_folder(Category category, const std::filesystem::path& base,
                                      std::span<const CategoryDir> dirs);

} // namespace tov::model
