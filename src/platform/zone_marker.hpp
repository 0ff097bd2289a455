#pragma once
// Where a downloaded file came from, written the freedesktop way: the
// extended attributes user.xdg.origin.url and user.xdg.referrer.url, which
// file managers show and browsers write. Sign-ins in an address are never
// written.
//
// Threads: any; blocks on the file system.

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/error.hpp"

namespace tov::platform {

// Writes the attributes, replacing what an earlier marking left. Each value
// ends before its first line break; a referrer is kept only when it begins
// with "http" (so http and https pages); an empty address is written empty.
// An address that does not parse is written without change only when it
// holds no "@" (it cannot carry a sign-in then).
Result<void> mark_origin(const std::filesystem::path& file, std::string_view origin,
                         std::optional<std::string_view> referrer);

} // namespace tov::platform
