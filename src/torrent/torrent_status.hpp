#pragma once
// A torrent's state as the engine's status reads, for the chosen files.

#include <cstdint>
#include <optional>
#include <vector>

#include <libtorrent/torrent_status.hpp>

#include "torrent/session.hpp"

namespace tov::torrent {

TorrentState state_of(const lt::torrent_status& status);
// What peers bring is told only of a live torrent (downloading or seeding):
// the bytes fetched, both speeds and both peer counts are 0 otherwise.
void zero_unless_live(TorrentState& state);
// The state of the chosen files alone. The engine counts whole pieces: a
// piece a chosen file shares with one left out counts whole, and a torrent
// of one piece wants all of it whatever is chosen. The chosen files' bytes
// are the total; the verified part of the wanted pieces gives the same part
// of them, so that they are all there exactly when the wanted pieces are.
void to_chosen_files(TorrentState& state, const std::vector<std::uint64_t>& file_size,
                     const std::optional<std::vector<std::uint64_t>>& only_files);

} // namespace tov::torrent
