#pragma once
// The per-pass sharing upkeep of torrent downloads: job results into the
// downloads' logs, uploaded bytes and sharing time accounted, the two
// stop-sharing rules (share ratio, sharing time), and the end of a file check
// finishing or reopening a download. UI thread; the session is only looked
// at without waiting, and what it is asked to do runs in detached tasks.

namespace tov::app {

struct App;

void run_torrent_sharing(App& app);

// Whether the sharing upkeep expects a file check or a job runs.
bool torrent_sharing_busy(const App& app);

} // namespace tov::app
