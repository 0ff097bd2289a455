#pragma once
// Where the user's per-application data lives (the XDG base directories) and
// where the running program sits.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace tov::platform {

// The full path of the running executable, nothing when it cannot be read.
std::optional<std::filesystem::path> executable_path();

// The user's home folder: $HOME when it is an absolute path, else the home of
// the user's passwd entry; nothing without either.
std::optional<std::filesystem::path> home_dir();

// The folder for the user's application data: $XDG_DATA_HOME when it is an
// absolute path (the XDG rule: relative values are ignored), else
// ~/.local/share; nothing without a home folder.
std::optional<std::filesystem::path> user_data_home();

// The rule of user_data_home() over given values, so it can be checked
// without touching the process environment. `home` is consulted only when
// `xdg_data_home` does not decide.
std::optional<std::filesystem::path> user_data_home_from(std::optional<std::string_view> xdg_data_home,
                                                         std::optional<std::filesystem::path> home);

// The shared data folders to look in after the user's own, most wanted
// first: $XDG_DATA_DIRS split at its colons, empty entries dropped, or
// /usr/local/share then /usr/share when it is unset or empty. Entries are
// given as written (a relative one too): callers that want only absolute
// folders say so themselves.
std::vector<std::filesystem::path> data_dirs();

// The folder for the user's configuration: $XDG_CONFIG_HOME when it is an
// absolute path, else ~/.config; nothing without a home folder.
std::optional<std::filesystem::path> user_config_home();

// The current folder as the shell names it: $PWD when it is absolute and is
// the current folder (a folder reached through a link keeps that name), else
// the folder the system gives; empty when neither can be read.
std::filesystem::path current_folder();

// The path made absolute from current_folder(), "." and empty names dropped.
// A path with ".." is resolved on the disk instead, since ".." after a link
// leads to the parent of where the link points. Reads the disk.
std::filesystem::path absolute_path(const std::filesystem::path& path);

} // namespace tov::platform
