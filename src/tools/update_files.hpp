#pragma once
// The file-tree steps of installing an update that comes as a zip archive:
// unpacking it, finding the folder that holds the program, moving that tree
// over the program's folder while it runs (every replaced file is first
// renamed to its name + ".old"), and removing those ".old" leftovers at the
// next start.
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

// Moves the tree under `source` into `destination`; an existing file is
// first renamed to its name + ".old" (an older ".old" is replaced). A
// top-level entry named `skip` is left alone.
std::expected<void, InstallError> copy_tree(const std::filesystem::path& source,
                                            const std::filesystem::path& destination,
                                            std::optional<std::string_view> skip = std::nullopt);

// Deletes every file and folder whose extension is exactly "old", except
// inside folders named exactly "data". Failures are ignored.
void remove_old_files(const std::filesystem::path& folder);

// The ".app" bundle around a program at X.app/Contents/MacOS/program.
std::optional<std::filesystem::path> app_bundle_of(const std::filesystem::path& program);

} // namespace tov::tools::update
