#pragma once
// The rules a torrent's file names must pass before anything is written, the
// folder a torrent's files go into, and the recognition of magnet links.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "torrent/listing.hpp"

namespace tov::torrent {

// The reason a name (one path component) is refused, or none when it is safe.
std::optional<std::string_view> check_file_names(std::string_view name);

// Where the torrent's files are written: the chosen folder for one file, else
// a folder inside it named after the torrent (never outside it).
std::filesystem::path content_folder(const FetchedMetainfo& meta, const std::filesystem::path& chosen);

// The torrent's files (padding files left out) that already exist where they
// would be written, in file order.
std::vector<std::filesystem::path> existing_files(const FetchedMetainfo& meta,
                                                  const std::filesystem::path& chosen);

// The trimmed text when it begins with "magnet:?" (any letter case).
std::optional<std::string> as_magnet(std::string_view text);

} // namespace tov::torrent
