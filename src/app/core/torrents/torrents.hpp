#pragma once
// The application's one BitTorrent session and the records through which the
// UI thread and the torrent tasks reach it: the session slot (starts are
// serialised; the UI thread only looks without waiting), the wanted and the
// applied configuration, the session-wide limits, the kept .torrent files and
// the keys the list has forgotten (a start under way that adds one of them
// takes it out again at once).
//
// Threads: the records are shared handles with short mutexes; the tasks run
// on the runtime; `live_handle`, `set_download_limit`, `forget_torrent` and
// `drop_session` never wait (UI thread).

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/model/task_torrent.hpp"
#include "app/settings/settings.hpp"
#include "base/runtime.hpp"
#include "base/semaphore.hpp"
#include "torrent/session.hpp"

namespace tov::torrents {

struct SessionSlot {
  AsyncSemaphore starts{1}; // one start at a time
  std::mutex mutex;
  std::shared_ptr<torrent::TorrentSession> session; // guarded by mutex
  bool starting = false;                            // guarded by mutex
};

struct ConfigRecord {
  std::mutex mutex;
  std::optional<torrent::SessionConfig> config; // guarded by mutex
};

struct RateRecord {
  std::mutex mutex;
  bool on = false;                    // guarded by mutex
  std::uint64_t bytes_per_second = 0; // guarded by mutex
};

// Keys the list no longer holds, with the delete-files choice of their
// removal.
struct ForgottenKeys {
  std::mutex mutex;
  std::map<std::string, bool, std::less<>> keys; // guarded by mutex
};

// Keys of the torrents a job task works on: one task per torrent at a time.
struct RunningSet {
  std::mutex mutex;
  std::set<std::string, std::less<>> keys; // guarded by mutex
};

// The starts of one torrent run one after the other: a start stopped while
// it ran pauses the torrent at its end, and that pause must not land after
// the resume of a start made since. A key's turn is dropped with its last
// start.
struct StartTurns {
  struct Turn {
    std::shared_ptr<AsyncSemaphore> semaphore = std::make_shared<AsyncSemaphore>(1);
    std::size_t starts = 0; // waiting or running
  };
  std::mutex mutex;
  std::map<std::string, Turn, std::less<>> keys; // guarded by mutex
};

// An action on a listed torrent.
namespace action {
struct Recheck {
  friend bool operator==(const Recheck&, const Recheck&) = default;
};
struct Reannounce {
  friend bool operator==(const Reannounce&, const Reannounce&) = default;
};
struct AddTrackers {
  std::vector<std::string> trackers; // as the user typed them
  friend bool operator==(const AddTrackers&, const AddTrackers&) = default;
};
struct ChooseFiles {
  std::vector<std::uint64_t> files;
  // The download has no running task and the choice holds a file the
  // previous one did not: the torrent rests again afterwards.
  bool not_running = false;
  friend bool operator==(const ChooseFiles&, const ChooseFiles&) = default;
};
} // namespace action
using TorrentAction =
    std::variant<action::Recheck, action::Reannounce, action::AddTrackers, action::ChooseFiles>;

// A job's outcome: done (0 recheck started, 1 reannounced, 2 trackers added
// with their count, 3 files chosen) or failed with the user's text.
struct JobDone {
  std::uint8_t kind = 0;
  std::uint64_t count = 0;
  friend bool operator==(const JobDone&, const JobDone&) = default;
};
struct TorrentJobResult {
  std::string key;
  std::variant<JobDone, std::string> outcome;
  TorrentAction action;
};

struct ResultsQueue {
  std::mutex mutex;
  std::vector<TorrentJobResult> results; // guarded by mutex
};

struct TorrentContext {
  // Every shared record made afresh. Made in the source file: the records'
  // templates then compile there, not again in every file that includes
  // this one.
  TorrentContext();

  Runtime* runtime = nullptr;
  std::filesystem::path folder; // the torrents folder of the data folder
  // Test lab: the session stays on 127.0.0.1 (no DHT, LSD, UPnP, NAT-PMP)
  // and new torrents call these peers.
  bool loopback = false;
  std::vector<std::string> lab_peers;
  std::shared_ptr<SessionSlot> slot;
  std::shared_ptr<ConfigRecord> wanted;
  std::shared_ptr<ConfigRecord> applied;
  std::shared_ptr<RateRecord> download_limit;
  std::shared_ptr<RateRecord> upload_limit;
  std::shared_ptr<ForgottenKeys> forgotten;
  std::shared_ptr<RunningSet> running;
  std::shared_ptr<ResultsQueue> results;
  std::shared_ptr<StartTurns> start_turns;
};

// A context over `data_folder` / "torrents", its lab switches from the
// environment (TOV_OFFSCREEN, TOV_LAB_PEERS).
TorrentContext make_context(Runtime& runtime, const std::filesystem::path& data_folder);

// "files/<key>.torrent" in the torrents folder.
std::filesystem::path kept_torrent_file(const TorrentContext& context, std::string_view key);
// Writes the kept file whole or not at all; the error as the user reads it.
std::expected<void, std::string> save_kept_torrent(const TorrentContext& context, std::string_view key,
                                                   std::string_view bytes);

// The configuration the settings ask for; none when they ask for a proxy
// that is not there.
std::optional<torrent::SessionConfig> wanted_config(const TorrentContext& context,
                                                    const settings::Settings& settings);

// The running session, or one opened now with the wanted configuration;
// restored torrents in `keep` are paused, the others leave the session (their
// files stay). The error as the user reads it.
Task<std::expected<std::shared_ptr<torrent::TorrentSession>, std::string>>
start_session(TorrentContext context, std::set<std::string> keep);

// The running session; none while there is none or a start is under way.
std::shared_ptr<torrent::TorrentSession> live_handle(const TorrentContext& context);

// The session-wide limits: recorded for later sessions and applied to the
// running one (off: unlimited; clamped to what the engine takes).
void set_download_limit(const TorrentContext& context, bool on, std::uint64_t bytes_per_second);
void set_upload_limit(const TorrentContext& context, bool on, std::uint64_t bytes_per_second);

// Whether the blocklist file is to be fetched (again) from `source` (the
// trimmed setting): it was made from another source, is missing, is a week
// old or dates from the future.
bool blocklist_due(const TorrentContext& context, std::string_view source);

// A torrent's files on the disk: its .torrent and its content folder.
struct DeletedFiles {
  std::string metainfo;
  std::filesystem::path folder;
};

// The list forgot the torrent: it leaves the session (with its files when
// asked), now or, while a start is under way, right after it. Files of a
// torrent the session does not hold are deleted from `files`.
void forget_torrent(const TorrentContext& context, std::string key, bool delete_files,
                    std::optional<DeletedFiles> files = std::nullopt);
// The list holds the key again (added anew).
void remember_torrent(const TorrentContext& context, std::string_view key);
std::optional<bool> forgotten(const TorrentContext& context, std::string_view key);

// Takes the running session out of the slot and stops it in a detached task;
// false when a start is under way (try again later).
bool drop_session(const TorrentContext& context);
// Stops the running session and waits for it (teardown; not on a task
// thread).
void close_session(const TorrentContext& context);

// Whether a job task works on the torrent now.
bool session_has(const TorrentContext& context, std::string_view key);

// One download's start state and the model's view of its session.
class TaskState final : public model::TorrentSessionHolder {
public:
  std::shared_ptr<model::TorrentSession> session() const override;
  std::optional<std::string> failure() const override;
  void set_running(std::shared_ptr<torrent::TorrentSession> session);
  void set_failed(std::string text);

private:
  mutable std::mutex mutex_;
  std::shared_ptr<model::TorrentSession> view_; // guarded by mutex_
  std::optional<std::string> failure_;          // guarded by mutex_
};

// What starting a listed torrent download needs of it.
struct KeptStart {
  std::string key;
  std::filesystem::path folder;
  std::optional<std::vector<std::uint64_t>> files;
  std::vector<std::string> peers; // besides the lab's, for a torrent not in the session yet
};

// Starts (or resumes) a listed torrent from its kept .torrent file, once the
// starts of the same torrent made before it have ended; the outcome goes
// into `state`.
Task<void> start_kept_torrent(TorrentContext context, std::set<std::string> keep, KeptStart start,
                              std::shared_ptr<TaskState> state, std::shared_ptr<model::TorrentLimits> limits,
                              std::shared_ptr<model::TorrentFlags> flags);

} // namespace tov::torrents
