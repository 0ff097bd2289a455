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

// As create_private_dirs; besides, the folder `path` itself, where it exists,
// is ours and lets others in (0777 from an unpacked archive, a umask of 0),
// is made 0700: it is one of the program's own folders. A folder of another
// user is left as it is (its owner decides).
Result<void> make_private_folder(const std::filesystem::path& path);

} // namespace tov::platform
