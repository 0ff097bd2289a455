#pragma once
// The live counters of a listing's peer search: written by the session while
// it looks, read by the open-torrent window without a lock. The engine does
// not say where each peer came from (DHT, trackers, local network), so the
// peers it knows and those connected are counted as a whole.

#include <atomic>
#include <cstdint>

namespace tov::torrent {

struct PeerSearch {
  std::atomic<std::uint64_t> peers_found{0};
  std::atomic<std::uint64_t> peers_connected{0};
  // Tracker addresses the magnet link names after the tracker checks.
  std::atomic<std::uint64_t> trackers{0};
  std::atomic<bool> dht_on{false};
  std::atomic<std::uint64_t> dht_nodes{0}; // in the session's routing tables
};

} // namespace tov::torrent
