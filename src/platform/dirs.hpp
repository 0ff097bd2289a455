#pragma once
// Folders the program creates for its own data. They hold sign-ins, tokens and
// logs, so new ones are private to the user (0700).

#include <filesystem>

#include "base/error.hpp"

namespace tov::platform {

// Creates `path` with every missing parent. Each folder created here gets mode
// 0700; folders that already exist are left as they are. An existing path that
// is not a folder (or a link to one) is an error. An empty path names the
// current folder and needs nothing.
Result<void> create_private_dirs(const std::filesystem::path& path);

} // namespace tov::platform
