#pragma once
// The temporary files that saves cut short (a kill, a power cut) leave in the
// data folder: ".downloads.json.{pid}-{n}.wicker_tmp" and the like, each as
// large as the list. Removed at start, while this process holds the data
// folder's instance lock, so that no other instance can be writing them.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>

namespace tov::store {

// The files of the data folder that the program saves through temporary
// files of their own: the download list and the RSS store.
inline constexpr std::string_view k_saved_files[] = {"downloads.json", "rss.json"};

// Removes the regular files in `folder` named as the temporary files of
// saves of `file_names`; anything else (another name, a folder, a link) stays.
// Only under the instance lock. The number removed.
std::size_t remove_stale_temp_files(const std::filesystem::path& folder,
                                    std::span<const std::string_view> file_names = k_saved_files);

} // namespace tov::store
