#pragma once
// The engine's add request for checked .torrent bytes, and what a torrent
// still needs of the drive.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/torrent_handle.hpp>

#include "torrent/errors.hpp"
#include "torrent/listing.hpp"
#include "torrent/trackers.hpp"

namespace tov::torrent {

struct Prepared {
  lt::add_torrent_params params;
  std::string hash;
  std::vector<std::string> trackers;
  std::vector<RefusedTracker> refused;
  std::vector<lt::file_index_t> engine_index;
  std::vector<std::uint64_t> file_size;
  std::vector<TorrentFileEntry> files;
};

// The engine's priorities for a choice of our file numbers; an error text
// for a number the torrent does not have.
std::expected<std::vector<lt::download_priority_t>, std::string>
priorities_for(const std::vector<lt::file_index_t>& engine_index, int engine_files,
               const std::vector<std::uint64_t>& files);

// The engine's add request for checked .torrent bytes: every file written
// under the name the checks passed, inside `folder`; only usable trackers.
TorrentResult<Prepared> prepare(std::string_view bytes, const std::filesystem::path& folder,
                                const std::optional<std::vector<std::uint64_t>>& files, bool paused,
                                bool proxy);

// Bytes of the chosen files that the disk does not hold yet (counted by what
// each file has allocated: the engine gives its files their length before
// writing them). 0 for bytes that are no torrent: the add refuses them.
std::uint64_t missing_bytes(std::string_view bytes, const std::filesystem::path& folder,
                            const std::optional<std::vector<std::uint64_t>>& files);

// The trackers of a list that the session does not call, each with why.
std::vector<LeftOutTracker> left_out(const std::vector<std::string>& trackers, bool proxy);

// Gives a torrent just added its chosen files again. The plain-I/O storage
// takes them only from a change of the choice, not from the add: told at
// once, before any piece comes, it keeps the bytes of the files left out
// (those of pieces shared with chosen ones) in its part file instead of
// writing those files.
void repeat_file_choice(const lt::torrent_handle& handle,
                        const std::vector<lt::download_priority_t>& priorities);

} // namespace tov::torrent
