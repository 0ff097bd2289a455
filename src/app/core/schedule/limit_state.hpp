#pragma once
// What the download limit and the global limit's split keep between passes
// of the logic step. Plain data: download_limit.cpp and speed_split.cpp own
// it; the starters read whether the limit holds and the shared limiter.
//
// Threads: the application object's owner, except TorrentLimitRecord (its
// mutex) and the limiter (its own).

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tov::limiter {
class Limiter;
}

namespace tov::app {

// The torrent limit last applied.
struct TorrentLimit {
  bool on = false;
  std::uint64_t bytes_per_second = 0;
  std::chrono::steady_clock::time_point at;
};

// Shared with the BitTorrent layer, which applies it to a session it starts.
struct TorrentLimitRecord {
  std::mutex mutex;
  bool on = false;
  std::uint64_t bytes_per_second = 0;
};

// Bytes that arrived within one second.
struct LimitEntry {
  std::chrono::steady_clock::time_point at;
  std::uint64_t bytes = 0;
};

// The download limit: counted bytes per download, the per-second history,
// and the downloads it stopped.
struct DownloadLimitState {
  std::unordered_map<std::uint64_t, std::uint64_t> counted_bytes;
  std::deque<LimitEntry> history;
  bool reached = false;
  std::vector<std::uint64_t> stopped;
};

// The global limit split between the engine's jobs and the torrents.
struct SpeedSplitState {
  std::unordered_map<std::uint64_t, std::uint64_t> torrent_bytes_seen;
  double torrent_rate = 0;
  std::optional<std::chrono::steady_clock::time_point> torrent_rate_at;
  double engine_rate = 0;
  std::optional<std::chrono::steady_clock::time_point> engine_rate_at;
  std::uint64_t engine_bytes_seen = 0;
  TorrentLimit torrent_limit;
  // Every engine job draws from it (its rate: 0, no limit).
  std::shared_ptr<limiter::Limiter> engine_limiter;
  std::shared_ptr<TorrentLimitRecord> torrent_limit_record;
};

} // namespace tov::app
