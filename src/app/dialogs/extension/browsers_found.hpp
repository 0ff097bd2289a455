#pragma once
// What the browser extension window shows of this computer: the web
// browsers the desktop lists (application entries of the WebBrowser
// category) and the known browser programs on the PATH, in the known
// browsers' order with the others after them; one unnamed entry when none is
// found.
//
// Threads: any; short file-system queries.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dialogs/extension/model.hpp"

namespace tov::dialogs::info {

// The folders of the desktop's application entries: the user's first, then
// those of $XDG_DATA_DIRS.
std::vector<std::filesystem::path> application_folders();

// The entries in `folders` (in that order, each folder's in name order), then
// the known programs looked up in `path_list` (as $PATH is written). Each
// program is listed once (its path compared without regard to case), and so
// is each name; a program must be a regular file. A listed browser the known
// table does not name keeps the entry's Name (the file's name when blank).
std::vector<BannerBrowser> browsers_found(const std::vector<std::filesystem::path>& folders,
                                          std::string_view path_list);
// browsers_found without application entries.
std::vector<BannerBrowser> browsers_on_path(std::string_view path_list);
std::vector<BannerBrowser> installed_browsers();

} // namespace tov::dialogs::info
