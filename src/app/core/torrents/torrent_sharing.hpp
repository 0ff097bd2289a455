#pragma once
// The per-pass sharing upkeep of torrent downloads: job results into the
// downloads' logs, uploaded bytes and sharing time accounted, the two
// stop-sharing rules (share ratio, sharing time), and the end of a file check
// finishing or reopening a download. UI thread; the session is only looked
// at without waiting, and what it is asked to do runs in detached tasks.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/model/item.hpp"
#include "app/settings/settings.hpp"

namespace tov::app {

struct App;

void run_torrent_sharing(App& app);

// Whether a finished torrent download is still below both stop rules that
// are on: the share ratio (uploaded / bytes done; nothing done counts as
// below) and the sharing time.
bool within_sharing_limits(const settings::Settings& settings, const model::Item& item);
// The finished torrent downloads still within the limits, in list order,
// whether or not keep-sharing is on.
std::vector<std::string> torrents_to_seed(const App& app);
// Every torrent download's hash, whatever its state (feed rules skip them).
std::set<std::string> all_torrent_hashes(const std::vector<model::Item>& items);

// Switches the download's in-order option (`in_order`) or its ends-first
// option; a running torrent takes the new piece order at once.
void toggle_torrent_order(App& app, std::uint64_t id, bool in_order);

// Whether the sharing upkeep expects a file check or a job runs.
bool torrent_sharing_busy(const App& app);

} // namespace tov::app
