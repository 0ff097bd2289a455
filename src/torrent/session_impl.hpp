#pragma once
// The session's shared state: the record of each torrent and the engine
// behind them, read and changed by the calls, the alert thread and the
// peers' recall (each in a file of its own).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert.hpp>
#include <libtorrent/peer_info.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_handle.hpp>

#include "base/thread.hpp"
#include "base/wakeup.hpp"
#include "torrent/activity.hpp"
#include "torrent/recall.hpp"
#include "torrent/session.hpp"

namespace tov::torrent {

// What the session file keeps of one torrent.
struct Entry {
  std::uint64_t id = 0;
  std::string output_folder;
  std::optional<std::vector<std::uint64_t>> only_files;
  bool paused = false;
  // Asked to pause while its files were checked: it pauses when the check ends.
  bool pause_pending = false;
  std::chrono::steady_clock::time_point pending_since;
  // A recheck was asked for: pictures from before the engine began it are
  // not shown (they would tell of pieces the check may not find).
  bool awaiting_check = false;
  std::chrono::steady_clock::time_point check_asked;
  std::vector<std::string> trackers;
  std::vector<RefusedTracker> refused; // named by the torrent, never called
  // Peers the session was given for it or met on it, and every peer we
  // called that delivered to it, whoever named it. No tracker or DHT may
  // name them again soon, and the engine drops a call made while the
  // torrent checks its files, so they are called again after a resume and
  // while the torrent downloads without any peer delivering.
  std::vector<lt::tcp::endpoint> peers;
  // Peers of the engine's list it would still call (some maybe after their
  // reconnect delay), from the last picture.
  int connect_candidates = 0;
  // A peer a tracker named has delivered: when the torrent's peers go
  // silent its trackers are asked again (the peer may come back on another
  // port), at most once a k_announce_gap.
  bool tracker_peer_delivered = false;
  std::chrono::steady_clock::time_point announced{};
  // When its peers were last given again.
  std::chrono::steady_clock::time_point recalled{};
  std::vector<lt::file_index_t> engine_index; // our file number -> the engine's
  std::vector<std::uint64_t> file_size;       // by our file number; padding 0
  std::vector<TorrentFileEntry> files;        // by our file number
  lt::torrent_handle handle;                  // posts to the engine, never waits
  // The download and upload limits last given to the engine (its rates);
  // none until the first, and again after each add.
  std::optional<std::pair<std::int32_t, std::int32_t>> limits_set;
  // Bytes of each file (our numbers) in verified pieces, from the alert
  // thread's last look after a change.
  std::vector<std::uint64_t> file_done;
  bool file_done_due = false;
  // The window's look, refreshed while someone asked for it lately.
  TorrentDetail detail;
  std::chrono::steady_clock::time_point detail_asked{};
};

struct TorrentSession::Impl {
  SessionConfig config;
  std::filesystem::path persist;
  std::unique_ptr<lt::session> session;
  // Ends stalled connections for the peers' recall; one of the engine's
  // extensions.
  std::shared_ptr<StalledConnections> stalls = std::make_shared<StalledConnections>();
  // Held shared by every call that reaches the engine, exclusively while the
  // engine ends: a task still running after `stop` finds no session.
  mutable std::shared_mutex engine_mutex;
  Thread alert_thread;
  std::atomic<bool> stopping{false};
  std::atomic<std::uint64_t> blocked{0};
  bool dht_on = false; // set at open
  // dht.json did not read and could not be set aside: the stop leaves it.
  bool dht_file_stuck = false;
  std::atomic<std::uint64_t> dht_nodes{0}; // in the routing tables, from the last DHT report
  // A torrent changed its state (it finished, say): the alert thread asks for
  // a new picture at once instead of at the next interval. Alert thread only.
  bool pictures_due = false;

  // The check progress of torrents asked to pause while they check: one
  // whose check stands still reads as paused.
  mutable CheckActivity activity;

  mutable std::mutex mutex;
  std::map<std::string, TorrentState> states;                      // guarded by mutex
  std::map<std::string, Entry> entries;                            // guarded by mutex
  std::map<std::string, std::shared_ptr<Wakeup>> metadata_waiters; // guarded by mutex
  // The peer searches of running listings, by info hash; guarded by mutex.
  std::map<std::string, std::shared_ptr<PeerSearch>> searches;
  // Peers a magnet link named (x.pe) or a listing met, for the torrent's add.
  std::map<std::string, std::vector<lt::tcp::endpoint>> listing_peers; // guarded by mutex
  std::uint64_t next_id = 1;                                           // guarded by mutex
  // The session's download and upload rates last given to the engine.
  std::optional<std::int32_t> download_rate_set; // guarded by mutex
  std::optional<std::int32_t> upload_rate_set;   // guarded by mutex
  int pending_saves = 0;                         // guarded by mutex
  std::condition_variable saves_done;

  // Held while the persistence files are written, so that a removal never
  // races a late resume-data write.
  std::mutex files_mutex;

  // Held by a started add from its look in the engine to its record: two
  // adds never overlap (a listing does not take it). Taken before
  // engine_mutex.
  std::mutex add_mutex;

  // Magnet links whose files are being looked up. Meanwhile the session calls
  // peers over TCP only: the download that follows a look-up calls the peers
  // met again at once, and a peer may take a minute to see the look-up's uTP
  // connection closed (Transmission 3.00 ignores a new one from us until
  // then), while a TCP close is seen at once. Taken before engine_mutex.
  std::mutex listings_mutex;
  int listings = 0; // guarded by listings_mutex

  void listing_begins() {
    std::lock_guard lock(listings_mutex);
    if (listings++ == 0)
      set_outgoing_utp(false);
  }
  void listing_ends() {
    std::lock_guard lock(listings_mutex);
    if (--listings == 0)
      set_outgoing_utp(true);
  }
  void set_outgoing_utp(bool on) {
    std::shared_lock engine(engine_mutex);
    if (!session)
      return;
    lt::settings_pack pack;
    pack.set_bool(lt::settings_pack::enable_outgoing_utp, on);
    try {
      session->apply_settings(std::move(pack));
    } catch (const std::system_error&) {
      // The engine is ending: nothing is called any more.
    }
  }

  bool proxy() const { return config.socks_proxy.has_value(); }

  // The engine's pause and resume of a torrent. Asked while `mutex` is held,
  // together with the change of the entry's wish they carry out: the engine
  // then gets the pauses and resumes of a torrent in the order their wishes
  // were recorded, and a pause deferred to the end of a check never lands
  // after a resume made meanwhile. Neither waits for the engine; both throw
  // the engine's std::system_error.
  static void ask_pause(const lt::torrent_handle& handle);
  static void ask_resume(const lt::torrent_handle& handle);

  // The session file and the resume data (session_file.cpp).
  std::string session_file_text() const;

  void write_session_file();

  void write_resume(const lt::add_torrent_params& params);

  void request_resume_saves(lt::resume_data_flags_t flags, bool count);

  // Adds back what the session file lists; members whose files are gone or
  // fail today's checks are dropped with their files.
  void restore();

  // Calls from the doors (session.cpp).
  // The handle for a key, or not_in_list. Waits briefly for the engine.
  TorrentResult<lt::torrent_handle> find(std::string_view key) const;

  std::optional<std::string> key_hash(std::string_view key) const;

  void shut_down();

  // The alert thread (alerts.cpp).
  void save_done();

  // A new choice of files changes what the torrent wants (its bytes there
  // and in all), which the engine's state updates only report with the
  // torrent's next change of state: a finished torrent that is shared on
  // would keep showing the old choice's size. Alert thread only.
  void refresh_wanted(const lt::torrent_handle& handle);

  std::shared_ptr<PeerSearch> search_of(const lt::torrent_handle& handle);

  void handle_alert(lt::alert* alert);

  // The files' progress of the torrents whose state changed: asked of the
  // engine here, on the alert thread, so that no reader ever waits for it.
  void refresh_file_progress();

  // The looks asked for in the last seconds, taken here on the alert thread.
  void refresh_details();

  void run_alerts();

  // The peers' recall (recall.cpp).
  // Gives the remembered peers again. When the torrent knows no peer besides
  // them, its peer list is emptied first: the engine would otherwise wait its
  // reconnect delay before it calls one it left.
  static void call_peers(const lt::torrent_handle& handle, const std::vector<lt::tcp::endpoint>& peers,
                         bool fresh, lt::peer_source_flags_t source = {});

  // A downloading torrent whose remembered peers (given to it, met while
  // its files were looked up, or called by it and delivering, whoever named
  // them: a tracker, the DHT, another peer) deliver nothing is given them
  // again, and its trackers asked again when a tracker named one, when the
  // engine would not soon call one itself: its connections have stalled, it
  // has given up on every peer it lists (each failed `max_failcount` times,
  // or it forgot them), or it has called none for a few seconds. A peer whose process went away leaves a uTP
  // connection that reads as open for a minute (no kernel closes it), so a
  // connection that received nothing for k_stall while our requests wait on
  // it counts as gone: when the torrent knows no other peer its list is
  // emptied (ending such connections) and the peers are called at once;
  // otherwise such connections are ended. Either way the peers are named
  // again as a tracker's answer, which lets a peer that failed be called
  // once more, soon. The list is not emptied for that: the engine would
  // forget what it learnt of the peer (that uTP failed and TCP is to be
  // tried), and a peer it still means to call is left to it.
  void recall_peers();
};

} // namespace tov::torrent
