#pragma once
// The global speed limit split between the engine's jobs (one limiter that
// every job draws from) and the BitTorrent session: each side gets half and
// may take what the other leaves unused, measured by smoothed rates. The
// limit is lifted while the user is away when the settings ask for it.
//
// Threads: the application object's owner.

#include <chrono>
#include <cstdint>
#include <optional>

#include "app/core/app/app.hpp"

namespace tov::app {

// The global limit in bytes per second, none when none applies.
std::optional<std::uint64_t> global_limit(const settings::Settings& settings,
                                          std::optional<std::uint32_t> idle_ms);

// The torrents' share of `limit` while the engine uses `engine_rate`; moves
// in steps of an eighth of the limit and is never below 1024.
std::uint64_t torrent_share(std::uint64_t limit, double engine_rate);
// The engine's share while the torrents use `torrent_rate`; never below 1024.
std::uint64_t engine_share(std::uint64_t limit, double torrent_rate);

// Whether the torrent limit (on, value) replaces `previous` now: a fall at
// once, a rise only after more than 2 whole seconds.
bool torrent_limit_changes(const TorrentLimit& previous, bool on, std::uint64_t value,
                           std::chrono::steady_clock::time_point now);

void speed_split_step(App& app, std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

} // namespace tov::app
