#pragma once
// What the browser extension window shows of this computer: the web
// browsers whose programs are on the PATH (in a fixed order, one unnamed
// entry when none is found).
//
// Threads: any; short file-system queries.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs/extension/model.hpp"

namespace tov::dialogs::info {

// Looked up in `path_list` (as $PATH is written).
std::vector<BannerBrowser> browsers_on_path(std::string_view path_list);
std::vector<BannerBrowser> installed_browsers();

} // namespace tov::dialogs::info
