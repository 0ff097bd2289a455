#pragma once
// The engine's settings for a session's options, and its blocklist filter.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <libtorrent/ip_filter.hpp>
#include <libtorrent/settings_pack.hpp>

#include "torrent/session.hpp"

namespace tov::torrent {

// The SOCKS5 proxy of a session: its address ("socks5://user:password@host:port",
// or "host:port") in the parts the engine takes.
struct SocksProxy {
  std::string host;
  std::uint16_t port = 0;
  std::string user; // none: no sign-in
  std::string password;
};
SocksProxy socks_proxy(std::string_view address);

lt::settings_pack settings_for(const SessionConfig& config);
// The converted blocklist ("tov:{start}-{end}" lines) as the engine's filter.
lt::ip_filter blocklist_filter(const std::filesystem::path& path);

} // namespace tov::torrent
