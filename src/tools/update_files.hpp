#pragma once
// The file-tree steps of installing an update that comes as a zip archive:
// unpacking it and finding the folder that holds the program. Replacing the
// program's folder, and removing what an update left at the next start, are
// the application's (core/help/apply_update, store/update_leftovers): only
// what an update recorded is ever removed.
//
// Threads: any; every call blocks on the file system.

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include "tools/install_error.hpp"

namespace tov::tools::update {

// Unpacks every entry with a safe relative name (absolute names and ".."
// are skipped) into `destination`. Io for the disk, BadRelease for the
// archive; what was written before a failure stays.
std::expected<void, InstallError> unzip_to(const std::filesystem::path& zip,
                                           const std::filesystem::path& destination);

// The folder's only entry when that is a folder; otherwise the folder.
std::filesystem::path content_root(const std::filesystem::path& folder);

// The ".app" bundle around a program at X.app/Contents/MacOS/program.
std::optional<std::filesystem::path> app_bundle_of(const std::filesystem::path& program);

} // namespace tov::tools::update
