#pragma once
// The session the application tests' torrents go to: on 127.0.0.1 only, with
// DHT, local discovery and UPnP off, so that no test sends a packet anywhere
// else, even one that asks peers for a torrent by mistake.

#include "app/core/torrents/torrents.hpp"
#include "torrent/session.hpp"

namespace tov::app::test {

inline void use_loopback_session(torrents::TorrentContext& context) {
  context.loopback = true;
  torrent::SessionConfig config;
  config.folder = context.folder;
  config.loopback = true;
  config.dht = config.lsd = config.upnp = false;
  context.wanted->config = config;
}

} // namespace tov::app::test
