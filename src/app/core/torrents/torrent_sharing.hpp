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
// The engine's piece order for a download's options: 0 in order, 1 in order
// with the ends of each file first, 2 its own.
std::uint8_t torrent_piece_order(const model::TorrentSpec& spec);

// Whether the sharing upkeep expects a file check or a job runs.
bool torrent_sharing_busy(const App& app);

// The sharing rules applied to the session: the finished torrents that
// the stop rules still let share (`torrents_to_seed`) share again when
// `keep_sharing` is on (one that left the session when it finished is
// added from its kept .torrent, using its files on the disk), else they
// leave the session with their files kept. Runs in a detached task;
// failures are skipped. Nothing happens for no such torrent, nor, with
// `keep_sharing` off, without a running session.
void apply_sharing(App& app, bool keep_sharing);

// A new choice of files for a torrent download (all of them, else the
// indices, padding files counted): when it differs from the stored one the
// size becomes `total`, the log tells how many files, the list is marked
// changed and the session takes the choice. Nothing for an id that is no
// torrent download.
void set_torrent_files(App& app, std::uint64_t id, const std::vector<std::uint64_t>& files, bool all,
                       std::uint64_t total);

} // namespace tov::app
