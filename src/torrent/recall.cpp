#include "torrent/recall.hpp"

#include <algorithm>
#include <utility>

#include <libtorrent/error_code.hpp>
#include <libtorrent/peer_connection_handle.hpp>

#include "torrent/engine_values.hpp"
#include "torrent/session_impl.hpp"

namespace tov::torrent {
namespace {

// How long a connection may send nothing while our requests wait on it.
constexpr std::chrono::seconds k_stall{5};
// How often a torrent whose tracker's peer went silent asks its trackers
// again while none of its peers delivers.
constexpr std::chrono::seconds k_announce_gap{10};
// How long a silent torrent's peers are left to the engine's own calls.
constexpr std::chrono::seconds k_recall_patience{4};

// One connection: at its first tick after a request it ends when stalled.
// A connection made after the request does not answer it. One we made tells
// of its first piece: its peer is one to call again when it goes silent.
struct StallWatch final : lt::peer_plugin {
  StallWatch(lt::peer_connection_handle peer, std::shared_ptr<std::atomic<std::uint64_t>> requests,
             std::string hash, std::shared_ptr<Deliveries> deliveries)
      : peer_(std::move(peer)), requests_(std::move(requests)), answered_(requests_->load()),
        hash_(std::move(hash)), deliveries_(std::move(deliveries)) {}
  bool on_piece(lt::peer_request const&, lt::span<char const>) override {
    if (std::exchange(told_, true) || !peer_.is_outgoing())
      return false;
    lt::peer_info info;
    peer_.get_peer_info(info);
    std::lock_guard lock(deliveries_->mutex);
    deliveries_->peers.push_back({hash_, info.ip, bool(info.source & lt::peer_info::tracker)});
    return false;
  }
  void tick() override {
    const std::uint64_t asked = requests_->load();
    if (asked == answered_)
      return;
    answered_ = asked;
    lt::peer_info info;
    peer_.get_peer_info(info);
    if (stalled(info))
      peer_.disconnect(lt::errors::make_error_code(lt::errors::timed_out_inactivity),
                       lt::operation_t::bittorrent);
  }
  lt::peer_connection_handle peer_;
  std::shared_ptr<std::atomic<std::uint64_t>> requests_;
  std::uint64_t answered_;
  std::string hash_;
  std::shared_ptr<Deliveries> deliveries_;
  bool told_ = false;
};

struct StallWatchTorrent final : lt::torrent_plugin {
  StallWatchTorrent(std::shared_ptr<std::atomic<std::uint64_t>> requests, std::string hash,
                    std::shared_ptr<Deliveries> deliveries)
      : requests_(std::move(requests)), hash_(std::move(hash)), deliveries_(std::move(deliveries)) {}
  std::shared_ptr<lt::peer_plugin> new_connection(lt::peer_connection_handle const& peer) override {
    return std::make_shared<StallWatch>(peer, requests_, hash_, deliveries_);
  }
  std::shared_ptr<std::atomic<std::uint64_t>> requests_;
  std::string hash_;
  std::shared_ptr<Deliveries> deliveries_;
};

} // namespace

bool stalled(const lt::peer_info& peer) {
  return (peer.flags & lt::peer_info::interesting) && !(peer.flags & lt::peer_info::remote_choked) &&
         peer.download_queue_length > 0 && peer.last_active >= k_stall;
}

std::shared_ptr<lt::torrent_plugin> StalledConnections::new_torrent(const lt::torrent_handle& torrent,
                                                                    lt::client_data_t) {
  auto requests = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::lock_guard lock(mutex_);
  std::erase_if(requests_, [](const auto& entry) { return entry.second.expired(); });
  // The info hash is known from the add on, and reading it does not wait
  // for the engine's thread (this is that thread).
  const std::string hash = best_hash(torrent.info_hashes());
  requests_[hash] = requests;
  return std::make_shared<StallWatchTorrent>(std::move(requests), hash, deliveries_);
}

std::vector<DeliveredPeer> StalledConnections::take_delivered() {
  std::lock_guard lock(deliveries_->mutex);
  return std::exchange(deliveries_->peers, {});
}

void StalledConnections::end_stalled(const lt::torrent_handle& torrent) {
  std::shared_ptr<std::atomic<std::uint64_t>> requests;
  {
    std::lock_guard lock(mutex_);
    if (const auto it = requests_.find(best_hash(torrent.info_hashes())); it != requests_.end())
      requests = it->second.lock();
  }
  if (requests)
    ++*requests;
}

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
    std::string hash;
    lt::torrent_handle handle;
    std::vector<lt::tcp::endpoint> peers;
    std::uint64_t known = 0;
    int candidates = 0;
    bool tracker_peer = false;
    std::chrono::steady_clock::time_point announced;
    std::chrono::steady_clock::time_point recalled;
  };
  std::vector<Due> due;
  // A peer we called that sent pieces is called again when it goes silent
  // (one that called us gave no port to call it back on).
  const std::vector<DeliveredPeer> delivered = stalls->take_delivered();
  {
    std::lock_guard lock(mutex);
    for (const DeliveredPeer& peer : delivered)
      if (auto entry = entries.find(peer.hash); entry != entries.end()) {
        remember(entry->second.peers, peer.peer);
        entry->second.tracker_peer_delivered = entry->second.tracker_peer_delivered || peer.from_tracker;
      }
    for (const auto& [hash, entry] : entries) {
      if (entry.paused || !entry.handle.is_valid())
        continue;
      const auto state = states.find(hash);
      if (state == states.end() || state->second.kind != k_downloading)
        continue;
      due.push_back({hash, entry.handle, entry.peers, state->second.known_peers, entry.connect_candidates,
                     entry.tracker_peer_delivered, entry.announced, entry.recalled});
    }
  }
  const auto now = std::chrono::steady_clock::now();
  for (Due& torrent : due) {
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
    if (delivering || calling || torrent.peers.empty())
      continue;
    // The engine means to call a peer it lists: it is left to it for a
    // while (its picture of its candidates may be seconds old).
    if (!stalling && torrent.candidates != 0 && now - torrent.recalled < k_recall_patience)
      continue;
    // A torrent that knows no other peer forgets its list, which ends the
    // stalled connections too. One that lists more (a peer that called back
    // is listed once more, as it called) keeps them, and its stalled
    // connections are ended one by one: kept, they would hold the peer's
    // name for the minute the engine waits on them, and a call to it is
    // not made while its connection stands.
    const bool fresh = stalling && torrent.known <= torrent.peers.size();
    if (stalling && !fresh)
      stalls->end_stalled(torrent.handle);
    call_peers(torrent.handle, torrent.peers, fresh, lt::peer_info::tracker);
    // The road a tracker's peer came by: its trackers are asked again, which
    // also finds it when it came back on another port.
    const bool announce = torrent.tracker_peer && now - torrent.announced >= k_announce_gap;
    if (announce)
      try {
        torrent.handle.force_reannounce(0, -1, lt::torrent_handle::ignore_min_interval);
      } catch (const std::exception&) {
      }
    std::lock_guard lock(mutex);
    if (auto entry = entries.find(torrent.hash); entry != entries.end()) {
      entry->second.recalled = now;
      if (announce)
        entry->second.announced = now;
    }
  }
}

} // namespace tov::torrent
