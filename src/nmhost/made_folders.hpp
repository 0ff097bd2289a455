#pragma once
// The browsers' native-messaging folders that registering made (they were
// not there before), kept as a list in the data folder, so that
// unregistering takes away those it made once they hold nothing else, and
// never a folder a browser or another program made.
//
// Threads: one call at a time; each blocks on file work.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tov::nmhost {

// The folders kept as made by registering; none without a data folder or a
// list.
std::vector<std::filesystem::path> read_made_folders(const std::optional<std::filesystem::path>& data_dir);
std::expected<void, std::string> save_made_folders(const std::filesystem::path& data_dir,
                                                   const std::vector<std::filesystem::path>& folders);

// The first folder from `hosts` up to (not including) `marker` that does
// not exist yet: what making `hosts` makes first. None when `hosts` is there.
std::optional<std::filesystem::path> first_missing(const std::filesystem::path& marker,
                                                   const std::filesystem::path& hosts);

// Removes `hosts` and the folders above it up to `made` while each is empty;
// whether `made` is gone (an error or a folder that holds something leaves
// it).
bool remove_made(const std::filesystem::path& made, const std::filesystem::path& hosts);

} // namespace tov::nmhost
