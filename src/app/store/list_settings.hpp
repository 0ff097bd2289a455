#pragma once
// Only the settings of a download list file, for a process that needs the
// user's choices but not the downloads (the command-line mode).

#include <filesystem>
#include <optional>
#include <string_view>

#include "app/settings/settings.hpp"

namespace tov::store {

// The settings of the list's bytes: of an object, its "settings" member (the
// defaults without one; a second one is refused); of the array form, its
// fifth element, where that form keeps the settings (the defaults when the
// array is shorter). Everything else is skipped, but must be well-formed
// JSON, with only white space after it. A setting whose value does not read
// keeps its default. Secrets come back in plain text.
std::optional<settings::Settings> settings_of_list(std::string_view bytes);

// The same for a file; none when it cannot be read.
std::optional<settings::Settings> read_list_settings(const std::filesystem::path& path);

} // namespace tov::store
