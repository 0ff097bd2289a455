/*
 * Divides one global limit between torrents and engine jobs according to what each side has lately
 * used. Each step samples both sides' byte counters into smoothed rates, then gives each side a
 * share computed from the other side's rate. The torrent share is coarse and slow to rise, and is
 * published through a locked record and a hook; the engine share goes straight to the shared
 * limiter. The rates need the previous step's counters and times, so the first step only sets
 * baselines.
 */
#include "app/core/schedule/speed_split.hpp"

#include <algorithm>
#include <cmath>

#include "app/model/task.hpp"

namespace tov::app {
namespace {

constexpr std::uint32_t k_away_ms = 60'000;
// The least either side gets while a limit is on. It also keeps the engine's share from becoming
// 0, which the limiter takes as no limit.
constexpr std::uint64_t k_floor = 1024;
constexpr double k_smoothing = 0.5; // per second: about 63 % of a change after 2 s

// Half the limit, or what the other side leaves when it uses little.
std::uint64_t share(std::uint64_t limit, double other_rate) {
  // With a limit of 1,000,000 the half is 500,000 and the threshold 425,000: if the other side
  // uses 100,000 this side gets 900,000, and if it uses 450,000 this side gets 500,000.
  std::uint64_t half = limit / 2;
  if (other_rate < 0.85 * static_cast<double>(half)) {
    auto used = static_cast<std::uint64_t>(other_rate);
    return std::max(half, limit > used ? limit - used : 0);
  }
  return half;
}

double smoothed(double rate, double delta, double dt) {
  // The weight grows with the elapsed time, so uneven steps smooth alike. From rate 0, 1,000 bytes
  // in 1 s give a weight of about 0.39 and a new rate of about 393. `dt` must be above 0.
  double a = 1 - std::exp(-k_smoothing * dt);
  return rate + (delta / dt - rate) * a;
}

double seconds_since(const std::optional<std::chrono::steady_clock::time_point>& at,
                     std::chrono::steady_clock::time_point now) {
  return at ? std::chrono::duration<double>(now - *at).count() : 0.0;
}

void sample_torrents(App& app, std::chrono::steady_clock::time_point now) {
  // Rebuilding the map drops torrents that no longer run.
  std::unordered_map<std::uint64_t, std::uint64_t> seen;
  double delta = 0;
  for (const auto& item : app.items) {
    if (!item.runtime.task || item.runtime.task->kind() != model::TaskKind::torrent ||
        !app.hooks.torrent_downloaded)
      continue;
    auto bytes = app.hooks.torrent_downloaded(app, item.id);
    if (!bytes)
      continue;
    // A torrent seen for the first time adds nothing, or its earlier bytes would look like a
    // burst. A counter that went back is taken as restarted: from 5,000 to 300 counts 300.
    if (auto it = app.speed_split.torrent_bytes_seen.find(item.id);
        it != app.speed_split.torrent_bytes_seen.end())
      delta += static_cast<double>(*bytes >= it->second ? *bytes - it->second : *bytes);
    seen.emplace(item.id, *bytes);
  }
  app.speed_split.torrent_bytes_seen = std::move(seen);
  double dt = seconds_since(app.speed_split.torrent_rate_at, now);
  app.speed_split.torrent_rate_at = now;
  if (dt > 0)
    app.speed_split.torrent_rate = smoothed(app.speed_split.torrent_rate, delta, dt);
  // With no torrent left the rate drops to 0 at once instead of fading, which frees the share for
  // the engine.
  if (app.speed_split.torrent_bytes_seen.empty())
    app.speed_split.torrent_rate = 0;
}

void sample_engine(App& app, std::chrono::steady_clock::time_point now) {
  std::uint64_t total = app.speed_split.engine_limiter->passed();
  double dt = seconds_since(app.speed_split.engine_rate_at, now);
  if (dt > 0) {
    // A total below the last one counts as no traffic, since the unsigned difference would wrap to
    // a huge number.
    double delta = total >= app.speed_split.engine_bytes_seen
                       ? static_cast<double>(total - app.speed_split.engine_bytes_seen)
                       : 0.0;
    bool engine_runs = std::ranges::any_of(app.items, [](const model::Item& item) {
      return item.runtime.task && item.runtime.task->kind() == model::TaskKind::engine_job;
    });
    app.speed_split.engine_rate = engine_runs ? smoothed(app.speed_split.engine_rate, delta, dt) : 0.0;
  }
  app.speed_split.engine_rate_at = now;
  app.speed_split.engine_bytes_seen = total;
}

} // namespace

std::optional<std::uint64_t> global_limit(const settings::Settings& settings,
                                          std::optional<std::uint32_t> idle_ms) {
  if (!settings.global_limit_on)
    return std::nullopt;
  // An unknown idle time keeps the limit on; only a known one of a minute or more lifts it.
  if (settings.global_only_active && idle_ms && *idle_ms >= k_away_ms)
    return std::nullopt;
  return std::max<std::uint64_t>(settings.global_limit_kb, 1) * 1024;
}

std::uint64_t torrent_share(std::uint64_t limit, double engine_rate) {
  std::uint64_t value = share(limit, engine_rate);
  if (value <= k_floor)
    value = k_floor;
  // Rounding down to eighths of the limit hides small swings of the engine's rate: with a limit of
  // 1,000,000, a share of 900,000 becomes 875,000. The step is at least 1 because a remainder by 0
  // is undefined.
  std::uint64_t step = std::max<std::uint64_t>(limit / 8, 1);
  value -= value % step;
  return value <= k_floor ? k_floor : value;
}

std::uint64_t engine_share(std::uint64_t limit, double torrent_rate) {
  std::uint64_t value = share(limit, torrent_rate);
  return value <= k_floor ? k_floor : value;
}

// Switching on or off and lowering take effect at once, so the limit is not overrun for long. A
// raise waits until 3 s after the last change, because 2.9 s truncates to 2.
bool torrent_limit_changes(const TorrentLimit& previous, bool on, std::uint64_t value,
                           std::chrono::steady_clock::time_point now) {
  if (previous.on && on) {
    if (value < previous.bytes_per_second)
      return true;
    if (value == previous.bytes_per_second)
      return false;
    return std::chrono::duration_cast<std::chrono::seconds>(now - previous.at).count() > 2;
  }
  return previous.on != on;
}

void speed_split_step(App& app, std::chrono::steady_clock::time_point now) {
  // The display is asked (a round trip) only when the answer counts.
  const bool asks_idle = app.settings.global_limit_on && app.settings.global_only_active && app.hooks.idle_ms;
  auto limit = global_limit(app.settings, asks_idle ? app.hooks.idle_ms() : std::nullopt);
  sample_torrents(app, now);
  sample_engine(app, now);
  double torrents = std::max(app.speed_split.torrent_rate, 0.0);
  double engine = std::max(app.speed_split.engine_rate, 0.0);

  bool on = limit.has_value();
  std::uint64_t value = on ? torrent_share(*limit, engine) : 0;
  if (torrent_limit_changes(app.speed_split.torrent_limit, on, value, now))
    app.speed_split.torrent_limit = {on, value, now};
  {
    // The block ends the lock before the hook runs, so a hook that takes the same mutex does not
    // deadlock.
    std::lock_guard lock(app.speed_split.torrent_limit_record->mutex);
    app.speed_split.torrent_limit_record->on = app.speed_split.torrent_limit.on;
    app.speed_split.torrent_limit_record->bytes_per_second = app.speed_split.torrent_limit.bytes_per_second;
  }
  if (app.hooks.set_torrent_limit)
    app.hooks.set_torrent_limit(app.speed_split.torrent_limit.on,
                                app.speed_split.torrent_limit.bytes_per_second);

  std::uint64_t rate = on ? engine_share(*limit, torrents) : 0;
  if (app.speed_split.engine_limiter->rate() != rate)
    app.speed_split.engine_limiter->set_rate(rate);
}

} // namespace tov::app
