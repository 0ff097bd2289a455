#pragma once
// One action on one listed torrent (check every piece again, ask the trackers
// again, add trackers, choose other files), run as a task on the runtime. It
// never touches the list: its one result goes into the results queue, which
// the per-pass torrent upkeep turns into the download's log lines.
//
// Threads: a task of the runtime; the caller puts the key into the running
// set before it starts it, the task takes it out when it ends.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <set>
#include <string>

#include "app/core/torrents/torrents.hpp"
#include "app/model/parts.hpp"

namespace tov::torrents {

Task<void> run_torrent_job(TorrentContext context, std::set<std::string> keep, model::TorrentSpec spec,
                           TorrentAction action);

} // namespace tov::torrents
