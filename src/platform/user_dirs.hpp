#pragma once
// The user's named folders (the XDG user directories): the download folder
// as the desktop's own tools find it, from the environment or from
// "<config>/user-dirs.dirs", the file xdg-user-dirs keeps.
//
// Threads: any; reads the environment and the disk.

#include <filesystem>
#include <optional>
#include <string_view>

namespace tov::platform {

// The folder `name` ("DOWNLOAD", "MUSIC"...) names in the text of a
// user-dirs.dirs file, read as xdg-user-dir reads it: lines
// `XDG_<name>_DIR="$HOME/..."` or `XDG_<name>_DIR="/..."`, "$HOME" replaced
// by `home`, backslash escapes undone, the last line of the name deciding,
// "#" lines ignored. None when no line names it or its value is neither form.
std::optional<std::filesystem::path> user_dir_from(std::string_view dirs_text, std::string_view name,
                                                   const std::filesystem::path& home);

// The XDG download folder: $XDG_DOWNLOAD_DIR when it is an absolute path,
// else the one user-dirs.dirs names; none without either.
std::optional<std::filesystem::path> xdg_download_dir();

// Where downloads go when nothing else is chosen, always a full path: the
// XDG download folder, else "~/Downloads" (made when it is missing), else
// the home folder; none without a home folder, or with one that is missing
// or that the user cannot write to.
std::optional<std::filesystem::path> downloads_folder();

} // namespace tov::platform
