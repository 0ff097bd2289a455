#pragma once
// The owner's half of the RSS service, run from the logic step: it takes the
// results the background tasks posted, merges fetched feeds into the store,
// runs the download rules over the new articles, turns resolved articles
// into downloads (or into the reason they were not added) with one
// activity-log line each, and starts the fetches of the feeds that are due.
//
// Threads: the application object's owner only.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/core/rss/refresh.hpp"
#include "app/core/rss/save.hpp"
#include "app/core/rss/store.hpp"
#include "base/cancel.hpp"

namespace tov::app {
struct App;
}

namespace tov::rss {

// The service's state in the application object: the feeds and rules, the
// tasks under way and the saver. The fields keep this order: the saver and
// the cancel token go before the store and the results they use.
struct Service {
  Store store;
  // Feeds whose fetch task runs.
  std::set<std::uint64_t> fetching;
  // Addresses whose fetched .torrent is being written into its folder.
  std::set<std::string> saving;
  // Where the fetch and article tasks post their results.
  std::shared_ptr<RssResults> results;
  // Stops the RSS tasks when the object ends.
  CancelToken cancel;
  std::unique_ptr<StoreSaver> saver;
};

// 60 x max(minutes, 5) seconds.
std::int64_t refresh_interval(const Store& store);
// Never fetched, fetched "in the future" (the clock went back), or at least
// one interval ago.
bool feed_due(const Feed& feed, std::int64_t now, std::int64_t interval);

// Starts the fetch of one feed unless it is running already (or there is no
// such feed, or no engine to fetch with).
void start_feed_fetch(app::App& app, std::uint64_t feed);

// Handles every result posted so far (`now`: the time a fetch is recorded at).
void handle_rss_results(app::App& app, std::int64_t now);
// Handles every posted result, then starts the due fetches.
void apply_rss_rules(app::App& app);

// Adds a torrent the user picked in the RSS window, started, into the
// Torrents category's folder.
void add_torrent_address(app::App& app, const std::string& address);

// apply_rss_rules, then the coalesced save; how soon a waiting save wants
// the next pass.
std::optional<std::chrono::milliseconds> rss_step(app::App& app);

} // namespace tov::rss
