#pragma once
// What the browser extension window shows of this computer: the web
// browsers whose programs are on the PATH (in a fixed order, one unnamed
// entry when none is found), whether the browser host is registered with
// any of them, and which browsers' extensions have reached the program.
//
// Threads: any; short file-system queries.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs/info/model.hpp"

namespace tov::dialogs::info {

// Looked up in `path_list` (as $PATH is written); `home` and `config` are
// the user's folders the host's manifests go into.
std::vector<BannerBrowser> browsers_on_path(std::string_view path_list);
std::vector<BannerBrowser> installed_browsers();

bool host_registered(const std::filesystem::path& home, const std::filesystem::path& config);
bool host_registered();

} // namespace tov::dialogs::info
