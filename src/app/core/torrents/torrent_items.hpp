#pragma once
// Torrent downloads of the list: adding a magnet link or .torrent (its files
// are learned first, one request at a time, the others waiting their turn),
// starting a listed torrent in the application's session, and the per-pass
// upkeep (wanted configuration, waiting adds, a session to drop after an
// adapter change).
//
// Threads: the application object's owner; the session work runs as tasks on
// the runtime and answers through result slots.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/app/result_slot.hpp"
#include "app/core/torrents/torrents.hpp"
#include "app/model/category.hpp"
#include "torrent/listing.hpp"

namespace tov::app {

struct App;

// A torrent add waiting for its files to be known.
struct TorrentOpen {
  std::string source; // the magnet link or the .torrent bytes
  bool from_magnet = false;
  std::filesystem::path folder;
  model::Category category{model::CategoryKind::torrents};
  std::optional<std::size_t> queue; // not started: into this queue
  bool start = true;
  // Sent by a paired device: failures are logged, not shown, and a torrent
  // already listed or with files already in its folder is dropped.
  bool from_device = false;
  // The download that stands in the list for it while its files are
  // learned (a magnet link over the channel); none: nothing is listed yet.
  std::optional<std::uint64_t> listed;
};

// What add_torrent_from_source turns into a download.
struct TorrentAddRequest {
  std::optional<std::size_t> queue;
  torrent::FetchedMetainfo torrent;
  std::filesystem::path folder;
  std::optional<std::vector<std::uint64_t>> files; // none: all
  model::Category category{model::CategoryKind::torrents};
  bool start = true;
  bool from_magnet = false;
  bool in_order = false;
  // Started without its progress window (the requests of other programs).
  bool quiet = true;
  // The download waiting for this torrent's files takes it (same id).
  std::optional<std::uint64_t> listed;
};

struct TorrentSide {
  // None without a data folder or a runtime.
  std::optional<torrents::TorrentContext> context;
  // Waiting adds; the first is being opened while `opening` is set.
  std::deque<TorrentOpen> opens;
  std::optional<ResultSlot<std::expected<torrent::FetchedMetainfo, std::string>>> opening;
  // Peers met while learning a torrent's files, for its first start.
  std::map<std::string, std::vector<std::string>, std::less<>> first_peers;
  // The adapter changed: the session goes once no start is under way.
  bool drop_pending = false;
  // The "Add torrent" window is open (its look-up may wait on the session
  // for minutes): set by the window each frame.
  bool window_open = false;
  // Since when nothing torrent-related has been busy.
  std::optional<std::chrono::steady_clock::time_point> idle_since;
  // The blocklist source last looked at, when, and the fetch under way.
  std::string blocklist_seen;
  std::optional<std::chrono::steady_clock::time_point> blocklist_looked;
  std::shared_ptr<std::atomic<bool>> blocklist_busy = std::make_shared<std::atomic<bool>>(false);

  // Sharing upkeep (never saved): the last accounting time, advanced by
  // whole seconds only; the file checks expected (key -> true after a
  // recheck, false after a new file choice); the engine's upload counter of
  // each torrent at the last pass; when counters last caused a save.
  std::optional<std::chrono::steady_clock::time_point> accounted;
  std::map<std::string, bool, std::less<>> checking;
  std::map<std::string, std::uint64_t, std::less<>> last_upload;
  std::chrono::steady_clock::time_point counters_saved{};
  // What the list shows of each torrent download (by id): the bytes checked
  // of the total while its files are checked, and its peers now.
  std::map<std::uint64_t, std::pair<std::uint64_t, std::uint64_t>> check_progress;
  std::map<std::uint64_t, std::uint64_t> peer_counts;
};

// The context, made on first need when the object has a data folder and a
// runtime; the hooks of the removal and limit steps are connected then.
torrents::TorrentContext* torrent_context(App& app);

// The keys of the list's torrents that may stay in the session.
std::set<std::string> torrent_hashes_to_keep(const App& app);

// Queues a magnet link or .torrent for opening; false without a context.
bool queue_torrent_open(App& app, TorrentOpen open);

// A download of the list that waits for a magnet link's files (listed by
// an add over the channel, kept over restarts): they are asked for again, and
// the download starts once they are known.
void learn_waiting_torrent(App& app, std::uint64_t id);

// A new torrent download from learned metadata (kept .torrent written first);
// its id, or none when the .torrent could not be kept (a notice says why).
std::optional<std::uint64_t> add_torrent_from_source(App& app, TorrentAddRequest request);

// Starts (or resumes) a listed torrent download in the session.
void start_torrent_item(App& app, std::uint64_t id);

// Runs one action on a listed torrent download in a job task; nothing
// happens for an id that is no torrent download, or while a job already works
// on that torrent. The outcome reaches the download's log on a later pass.
void resume_torrent_item(App& app, std::uint64_t id, torrents::TorrentAction action);

// The per-pass upkeep; the next pass is wanted within the answer while
// anything waits.
std::optional<std::chrono::milliseconds> torrent_step(App& app);

// The adapter binding changed: the running session goes (retried while a
// start is under way).
void torrent_adapter_changed(App& app);

// Teardown: waiting adds are dropped, the session is stopped (its resume
// data saved).
void torrent_teardown(App& app);

} // namespace tov::app
