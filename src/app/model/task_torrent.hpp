#pragma once
// A torrent of the BitTorrent session as a download's running work. The
// session is reached through its holder each time (it may stop and start
// again while the task lives); pausing and removing run as detached tasks on
// the runtime, so that the UI thread never waits for the session.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/model/task.hpp"
#include "base/runtime.hpp"
#include "base/url.hpp"

namespace tov::model {

// The torrent layer's state numbers.
enum TorrentState : std::uint8_t {
  k_torrent_checking = 0,
  k_torrent_downloading = 1,
  k_torrent_finished = 2,
  k_torrent_paused = 3,
  k_torrent_error = 4,
};

// What the model reads of a torrent's state report.
struct TorrentReport {
  std::uint8_t state = k_torrent_downloading;
  std::optional<std::uint64_t> size;
  std::uint64_t done = 0;
};

// The running BitTorrent session, as far as the model uses it. Any thread.
class TorrentSession {
public:
  virtual ~TorrentSession() = default;
  // None when the key is not in the session or its state cannot be read.
  virtual std::optional<TorrentReport> torrent_state(std::string_view key) = 0;
  // Sets both rate limits of the torrent (none: unlimited).
  virtual void set_torrent_limits(std::string_view key, SpeedLimit download, SpeedLimit upload) = 0;
  // May wait for the session: run them off the UI thread.
  virtual void pause_torrent(const std::string& key) = 0;
  virtual void remove_torrent(const std::string& key) = 0;
};

// Owns the session while it runs. Any thread.
class TorrentSessionHolder {
public:
  virtual ~TorrentSessionHolder() = default;
  // The running session; null while it is not running.
  virtual std::shared_ptr<TorrentSession> session() const = 0;
};

// Shared with the application's polling, which stops reading the torrent
// once the stop mark is set.
struct TorrentFlags {
  std::mutex mutex;
  bool stop = false; // guarded by mutex
};

struct TorrentLimits {
  std::mutex mutex;
  SpeedLimit download; // guarded by mutex
  SpeedLimit upload;   // guarded by mutex
};

class TorrentTask final : public Task {
public:
  // `runtime` must outlive the task; the detached work it starts owns what
  // it touches.
  TorrentTask(Runtime& runtime, url::Url address, std::string key,
              std::shared_ptr<TorrentSessionHolder> holder, std::shared_ptr<TorrentFlags> flags,
              std::shared_ptr<TorrentLimits> limits);

  // Sets the stop mark; then, with the session running, removes a finished
  // torrent and pauses any other (also one whose state cannot be read).
  void stop() override;
  // The limit becomes the download limit; the upload limit stays.
  void set_limit(SpeedLimit limit) override;
  // None once the stop mark is set or while the session does not run or
  // cannot report the torrent.
  std::shared_ptr<const download::JobSnapshot> poll() override;

  const std::string& key() const { return key_; }
  bool stop_marked() const;

private:
  Runtime* runtime_;
  url::Url address_;
  std::string key_;
  std::shared_ptr<TorrentSessionHolder> holder_;
  std::shared_ptr<TorrentFlags> flags_;
  std::shared_ptr<TorrentLimits> limits_;
};

// The list's state number for a torrent state: checking pieces shows as
// verifying (2), downloading 1, finished complete (4), paused stopped (6),
// error failed (5).
std::uint8_t job_status_of_torrent(std::uint8_t torrent_state);

} // namespace tov::model
