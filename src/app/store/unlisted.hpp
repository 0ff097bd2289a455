#pragma once
// Downloads that never reached the list: a program that ends (killed, a
// power cut) in the moment between an add and the save that would have held
// it leaves the download's part and state files with no download that names
// them. The start tells the user of them. Nothing is removed: another copy
// of the program, with a list of its own, may be downloading into the same
// folder.

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "app/model/item.hpp"
#include "app/settings/settings.hpp"

namespace tov::store {

struct UnlistedDownload {
  std::filesystem::path target; // the file the download was to become
  std::string address;          // as its state file gives it
  friend bool operator==(const UnlistedDownload&, const UnlistedDownload&) = default;
};

// The folders a start looks in: the download folder, the categories'
// folders, the folders chosen lately, and those of the list's downloads;
// each once.
std::vector<std::filesystem::path> download_folders(std::span<const model::Item> items,
                                                    const settings::Settings& settings,
                                                    const std::filesystem::path& downloads_dir);

// The state files in `folders` ("X.tov.json" that reads as a download's
// state) whose target no download of `items` has, sorted by target.
std::vector<UnlistedDownload> unlisted_downloads(std::span<const model::Item> items,
                                                 std::span<const std::filesystem::path> folders);

// What the user is told: a sentence, then each target with its address, one
// a line.
std::string unlisted_notice(std::span<const UnlistedDownload> found);

} // namespace tov::store
