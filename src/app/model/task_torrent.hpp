#pragma once
// A torrent of the BitTorrent session as a download's running work. The
// session is reached through the download's start state each time (it may
// stop and start again while the task lives); pausing and removing run as
// detached tasks on the runtime, so that the UI thread never waits for the
// session.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/model/task.hpp"
#include "base/runtime.hpp"
#include "base/url.hpp"
#include "torrent/session.hpp"

namespace tov::model {

// The running BitTorrent session, as far as the model uses it. Any thread.
class TorrentSession {
public:
  virtual ~TorrentSession() = default;
  // None when the key is not in the session or its state cannot be read.
  // Never waits for the engine.
  virtual std::optional<torrent::TorrentState> torrent_state(std::string_view key) = 0;
  // Sets both rate limits of the torrent (none: unlimited).
  virtual void set_torrent_limits(std::string_view key, SpeedLimit download, SpeedLimit upload) = 0;
  // Tasks of the runtime; their outcome is dropped. Removal keeps the files.
  virtual tov::Task<void> pause_torrent(std::string key) = 0;
  virtual tov::Task<void> remove_torrent(std::string key) = 0;
};

// The download's start state: starting, running in a session, or failed.
// Any thread.
class TorrentSessionHolder {
public:
  virtual ~TorrentSessionHolder() = default;
  // The running session; null while it is not running.
  virtual std::shared_ptr<TorrentSession> session() const = 0;
  // Why the start failed, as the user reads it; none while it has not.
  virtual std::optional<std::string> failure() const { return std::nullopt; }
};

// Shared with the application's polling, which stops reading the torrent
// once the stop mark is set.
struct TorrentFlags {
  std::mutex mutex;
  bool stop = false; // guarded by mutex
  // The download's piece order as its start applies it: 0 in order, 1 in
  // order with the ends of each file first, 2 the engine's own. Guarded by
  // mutex: a change made while the torrent starts is what the start applies.
  std::uint8_t piece_order = 2;
};

struct TorrentLimits {
  std::mutex mutex;
  SpeedLimit download; // guarded by mutex
  SpeedLimit upload;   // guarded by mutex
};

class TorrentTask final : public Task {
public:
  // `runtime` must outlive the task; the detached work it starts owns what
  // it touches. With `keep_sharing` off a finished torrent leaves the
  // session (its files stay).
  TorrentTask(Runtime& runtime, url::Url address, std::string key,
              std::shared_ptr<TorrentSessionHolder> holder, std::shared_ptr<TorrentFlags> flags,
              std::shared_ptr<TorrentLimits> limits, bool keep_sharing = true);

  // Sets the stop mark; then, with the session running, removes a finished
  // torrent and pauses any other (also one whose state cannot be read).
  void stop() override;
  // The limit becomes the download limit; the upload limit stays.
  void set_limit(SpeedLimit limit) override;
  // The upload limit changes; the download limit stays.
  void set_upload_limit(SpeedLimit limit) override;
  // The download limit of the torrent's shared record (read under its lock).
  SpeedLimit current_limit() const override;
  // Stopped once the stop mark is set; failed when the start failed or the
  // torrent left the session unfinished; none while it starts.
  std::shared_ptr<const download::JobSnapshot> poll() override;

  // Called on the polling thread the first time the torrent is seen
  // downloading and again when it is first seen finished (new files may have
  // appeared between): the files are marked with where they came from.
  void on_transfer(std::function<void()> mark) { on_transfer_ = std::move(mark); }

  const std::string& key() const { return key_; }
  bool stop_marked() const;
  // The piece order a start still to come applies (see TorrentFlags).
  void set_piece_order(std::uint8_t order);

private:
  struct Seen {
    std::uint64_t have = 0;
    std::uint64_t total = 0;
  };

  Runtime* runtime_;
  url::Url address_;
  std::string key_;
  std::shared_ptr<TorrentSessionHolder> holder_;
  std::shared_ptr<TorrentFlags> flags_;
  std::shared_ptr<TorrentLimits> limits_;
  bool keep_sharing_ = true;
  // The last progress seen while the torrent was in the session (UI thread).
  std::optional<Seen> seen_;
  bool removal_started_ = false;
  std::uint8_t phase_reached_ = 0; // the highest of downloading (1) and seeding (2) seen
  std::function<void()> on_transfer_;
};

// The list's state number for a torrent's state code: checking pieces shows
// as verifying (2), downloading 1, seeding complete (4), paused stopped (6),
// error failed (5).
std::uint8_t job_status_of_torrent(std::uint8_t kind);

} // namespace tov::model
