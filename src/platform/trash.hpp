#pragma once
// Moving files to the freedesktop Trash (the user's home trash), where file
// managers show them and can put them back: each file is renamed into
// Trash/files beside a Trash/info record of where it was and when.
//
// Threads: any; blocks on the file system.

#include <filesystem>
#include <span>

#include "base/error.hpp"

namespace tov::platform {

// $XDG_DATA_HOME/Trash, or ~/.local/share/Trash.
std::filesystem::path home_trash();

// Moves one file into `trash`; a file on another file system than the
// trash fails (EXDEV) and stays where it is.
Result<void> move_to_trash(const std::filesystem::path& file,
                           const std::filesystem::path& trash = home_trash());

} // namespace tov::platform
