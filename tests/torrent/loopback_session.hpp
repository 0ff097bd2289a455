#pragma once
// A BitTorrent session for the tests: everything on 127.0.0.1, no DHT, local
// discovery, UPnP or NAT-PMP.

#include <filesystem>
#include <memory>

#include "base/runtime.hpp"
#include "torrent/session.hpp"

namespace tov::test {

inline torrent::SessionConfig loopback_session_config(const std::filesystem::path& folder) {
  torrent::SessionConfig config;
  config.folder = folder;
  config.loopback = true;
  config.dht = config.lsd = config.upnp = false;
  return config;
}

// The open session; none when it did not open.
inline std::shared_ptr<torrent::TorrentSession> open_loopback_session(Runtime& runtime,
                                                                      const std::filesystem::path& folder) {
  auto opened = runtime.block_on(torrent::TorrentSession::open(loopback_session_config(folder)));
  return opened && *opened ? **opened : nullptr;
}

} // namespace tov::test
