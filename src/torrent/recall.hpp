#pragma once
// The engine extension through which the peers' recall ends a torrent's
// stalled connections: only the engine's own thread may end a connection,
// so each one looks at the torrent's last request at its next tick (within
// a second).

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <libtorrent/extensions.hpp>
#include <libtorrent/peer_info.hpp>
#include <libtorrent/torrent_handle.hpp>

namespace tov::torrent {

// Our requests wait on the peer, it has not choked us, and nothing came from
// it for a few seconds.
bool stalled(const lt::peer_info& peer);

// A peer we called that sent a piece, by the torrent's info hash; whether a
// tracker named it.
struct DeliveredPeer {
  std::string hash;
  lt::tcp::endpoint peer;
  bool from_tracker = false;
};

// What the connections of every torrent report from the engine's thread.
struct Deliveries {
  std::mutex mutex;
  std::vector<DeliveredPeer> peers; // guarded by mutex
};

class StalledConnections final : public lt::plugin {
public:
  std::shared_ptr<lt::torrent_plugin> new_torrent(const lt::torrent_handle& torrent,
                                                  lt::client_data_t) override;
  // The torrent's connections that are stalled now end. Any thread.
  void end_stalled(const lt::torrent_handle& torrent);
  // The peers that sent their first piece since the last call. Any thread.
  std::vector<DeliveredPeer> take_delivered();

private:
  std::mutex mutex_;
  // Each torrent's count of requests, by info hash; held by the torrent's
  // extension and its connections'.
  std::map<std::string, std::weak_ptr<std::atomic<std::uint64_t>>> requests_; // guarded by mutex_
  std::shared_ptr<Deliveries> deliveries_ = std::make_shared<Deliveries>();
};

} // namespace tov::torrent
