#include <algorithm>

#include <libtorrent/peer_info.hpp>

#include "torrent/session_impl.hpp"

namespace tov::torrent {
namespace {

// How long a connection may send nothing while our requests wait on it.
constexpr std::chrono::seconds k_stall{5};

} // namespace

void TorrentSession::Impl::call_peers(const lt::torrent_handle& handle,
                                      const std::vector<lt::tcp::endpoint>& peers, bool fresh,
                                      lt::peer_source_flags_t source) {
  try {
    lt::torrent_handle target = handle;
    if (fresh)
      target.clear_peers();
    // Not named as speaking uTP: that would undo what the engine learnt of
    // a peer whose uTP call failed, and call it over uTP again.
    for (const lt::tcp::endpoint& peer : peers)
      target.connect_peer(peer, source, lt::pex_encryption);
  } catch (const std::exception&) {
  }
}

void TorrentSession::Impl::recall_peers() {
  struct Due {
    lt::torrent_handle handle;
    std::vector<lt::tcp::endpoint> peers;
    std::uint64_t known = 0;
    int candidates = 0;
  };
  std::vector<Due> due;
  {
    std::lock_guard lock(mutex);
    for (const auto& [hash, entry] : entries) {
      if (entry.paused || entry.peers.empty() || !entry.handle.is_valid())
        continue;
      const auto state = states.find(hash);
      if (state == states.end() || state->second.kind != k_downloading)
        continue;
      due.push_back({entry.handle, entry.peers, state->second.known_peers, entry.connect_candidates});
    }
  }
  for (const Due& torrent : due) {
    std::vector<lt::peer_info> connections;
    try {
      torrent.handle.get_peer_info(connections);
    } catch (const std::exception&) {
      continue;
    }
    bool delivering = false;
    bool calling = false;
    bool stalling = false;
    for (const lt::peer_info& peer : connections) {
      if (peer.flags & (lt::peer_info::connecting | lt::peer_info::handshake))
        calling = true;
      else if (stalled(peer))
        stalling = true;
      else
        delivering = true;
    }
    if (delivering || calling || (!stalling && torrent.candidates != 0))
      continue;
    call_peers(torrent.handle, torrent.peers, stalling && torrent.known <= torrent.peers.size(),
               lt::peer_info::tracker);
  }
}

bool TorrentSession::Impl::stalled(const lt::peer_info& peer) {
  return (peer.flags & lt::peer_info::interesting) && !(peer.flags & lt::peer_info::remote_choked) &&
         peer.download_queue_length > 0 && peer.last_active >= k_stall;
}

} // namespace tov::torrent
