#pragma once
// The engine's settings for a session's options, and its blocklist filter.

#include <filesystem>

#include <libtorrent/ip_filter.hpp>
#include <libtorrent/settings_pack.hpp>

#include "torrent/session.hpp"

namespace tov::torrent {

lt::settings_pack settings_for(const SessionConfig& config);
// The converted blocklist ("tov:{start}-{end}" lines) as the engine's filter.
lt::ip_filter blocklist_filter(const std::filesystem::path& path);

} // namespace tov::torrent
