#pragma once
// The test lab's switches, read only while the off-screen test switch
// (TOV_OFFSCREEN=1) is on: sessions then stay on 127.0.0.1 (no DHT, LSD,
// UPnP or NAT-PMP), and new torrents are handed the peers of TOV_LAB_PEERS.

#include <string>
#include <vector>

namespace tov::torrent {

bool offscreen();

// The peers of TOV_LAB_PEERS ("a.b.c.d:port" or "[v6]:port", separated by
// commas, each trimmed; pieces that are no such address are skipped) when
// the off-screen test switch is on; none otherwise, and none when the value
// is not UTF-8 text.
std::vector<std::string> lab_peers();

} // namespace tov::torrent
