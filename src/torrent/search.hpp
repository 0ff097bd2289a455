#pragma once
// The live counters of a listing's peer search: written by the session while
// it looks, read by the open-torrent window without a lock. Peers from
// trackers and from the DHT are those their answers named; peers from the
// local network are the connected ones local discovery found; peers from
// the link are those the magnet link itself names (x.pe), which the engine
// lists as found before any place answered.

#include <atomic>
#include <cstdint>

namespace tov::torrent {

struct PeerSearch {
  std::atomic<std::uint64_t> from_dht{0};
  std::atomic<std::uint64_t> from_trackers{0};
  std::atomic<std::uint64_t> from_local{0};
  std::atomic<std::uint64_t> from_link{0};
  std::atomic<std::uint64_t> peers_found{0};
  std::atomic<std::uint64_t> peers_connected{0};
  // Tracker addresses the magnet link names after the tracker checks.
  std::atomic<std::uint64_t> trackers{0};
  std::atomic<bool> dht_on{false};
  std::atomic<std::uint64_t> dht_nodes{0}; // in the session's routing tables
};

} // namespace tov::torrent
