#pragma once
// A theme's own icon set, read from its icon folder: one sub-folder per size
// ("16", "24", "32", "48"), four names looked for per icon id.

#include <cstdint>
#include <filesystem>
#include <string>

namespace tov::themeicons {

// Icon files longer than this are not read.
inline constexpr std::uintmax_t k_max_theme_icon_file = 262144;

// Reads the folder and stores the set under `set_name`, replacing any set of
// that name; false when no file was found (nothing is stored).
bool register_icon_set(const std::string& set_name, const std::filesystem::path& folder, bool mono);

} // namespace tov::themeicons
