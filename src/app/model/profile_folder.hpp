#pragma once
// Helpers the dialogs share: a typed folder read against the user's home
// folder, and a path under it shown the short way.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tov::model {

// A folder the user typed, as a path: the text trimmed of white space; an
// absolute path as it is; a relative one joined onto the user's home folder,
// and left relative when there is no home folder. Never fails.
std::filesystem::path resolve_against_profile(std::string_view folder);

// The same rule over a given home folder.
std::filesystem::path resolve_against(std::string_view folder,
                                      const std::optional<std::filesystem::path>& home);

// The path as a dialog shows it: the part after the home folder when it lies
// under it (names compared exactly, component by component; the home folder
// itself is an empty text), else the whole path. Bytes that are not UTF-8
// show as U+FFFD.
std::string path_for_display(const std::filesystem::path& path);

// The same rule over a given home folder.
std::string path_for_display_under(const std::filesystem::path& path,
                                   const std::optional<std::filesystem::path>& home);

} // namespace tov::model
