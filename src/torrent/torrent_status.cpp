#include "torrent/torrent_status.hpp"

#include <algorithm>

namespace tov::torrent {

// The state of the chosen files alone. The engine counts whole pieces: a
// piece a chosen file shares with one left out counts whole, and a torrent
// of one piece wants all of it whatever is chosen. The chosen files' bytes
// are the total; the verified part of the wanted pieces gives the same part
// of them, so that they are all there exactly when the wanted pieces are.
void to_chosen_files(TorrentState& state, const std::vector<std::uint64_t>& file_size,
                     const std::optional<std::vector<std::uint64_t>>& only_files) {
  if (file_size.empty())
    return;
  std::uint64_t chosen = 0;
  if (only_files) {
    for (const std::uint64_t file : *only_files)
      if (file < file_size.size())
        chosen += file_size[file];
  } else {
    for (const std::uint64_t size : file_size)
      chosen += size;
  }
  const std::uint64_t wanted = state.total;
  state.have = wanted == 0
                   ? 0
                   : static_cast<std::uint64_t>(static_cast<unsigned __int128>(std::min(state.have, wanted)) *
                                                chosen / wanted);
  state.total = chosen;
}

void zero_unless_live(TorrentState& state) {
  if (state.kind == k_downloading || state.kind == k_seeding)
    return;
  state.fetched = 0;
  state.down_speed = state.up_speed = 0;
  state.peers = state.known_peers = 0;
}

TorrentState state_of(const lt::torrent_status& status) {
  TorrentState state;
  state.have = static_cast<std::uint64_t>(std::max<std::int64_t>(status.total_wanted_done, 0));
  state.total = static_cast<std::uint64_t>(std::max<std::int64_t>(status.total_wanted, 0));
  state.uploaded = static_cast<std::uint64_t>(std::max<std::int64_t>(status.all_time_upload, 0));
  state.fetched = static_cast<std::uint64_t>(std::max<std::int64_t>(status.total_payload_download, 0));
  state.down_speed = status.download_payload_rate;
  state.up_speed = status.upload_payload_rate;
  state.peers = static_cast<std::uint64_t>(std::max(status.num_peers, 0));
  state.known_peers = static_cast<std::uint64_t>(std::max(status.list_peers, 0));
  state.in_order = bool(status.flags & lt::torrent_flags::sequential_download);
  if (status.errc) {
    state.kind = k_error;
    state.error = status.errc.message();
  } else if (status.flags & lt::torrent_flags::paused) {
    state.kind = k_paused;
  } else if (status.state == lt::torrent_status::checking_files ||
             status.state == lt::torrent_status::checking_resume_data) {
    state.kind = k_checking;
  } else {
    state.kind = status.is_finished ? k_seeding : k_downloading;
  }
  zero_unless_live(state);
  return state;
}

} // namespace tov::torrent
