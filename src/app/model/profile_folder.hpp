#pragma once
// Helpers the dialogs share.

#include <filesystem>
#include <optional>
#include <string_view>

namespace tov::dialogs {

// A folder the user typed, as a path: the text trimmed of white space; an
// absolute path as it is; a relative one joined onto the user's home folder,
// and left relative when there is no home folder. Never fails.
std::filesystem::path resolve_against_profile(std::string_view folder);

// The same rule over a given home folder.
std::filesystem::path resolve_against(std::string_view folder,
                                      const std::optional<std::filesystem::path>& home);

} // namespace tov::dialogs
