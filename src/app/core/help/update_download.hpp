#pragma once
// The download of an update: the release's checksum list and its signature
// are fetched, the list must be signed by the program's release key and
// name the release it came with (an older release's list under a newer tag
// is refused), the release file is downloaded by the download engine into
// the updates folder and checked against the list's SHA-256, and then
// installed on the blocking pool. Exactly one result reaches the slot.
//
// Threads: the task runs on the runtime; the progress counters and the
// installing flag are read from the UI thread without a lock.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/app/result_slot.hpp"
#include "app/core/help/apply_update.hpp"
#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "engine/download/engine_settings.hpp"
#include "tools/fetch.hpp"
#include "tools/install_kind.hpp"

namespace tov::update {

// The names in every release of the program.
inline constexpr std::string_view k_sums_asset = "SHA256SUMS.txt";
inline constexpr std::string_view k_sums_signature_asset = "SHA256SUMS.txt.sig";

using ApplySlot = app::ResultSlot<ApplyResult>;

struct DownloadRequest {
  std::string asset;   // the release file to install
  std::string version; // the release's version, which its list must name
  tools::InstallKind kind = tools::InstallKind::from_source;
  std::vector<std::pair<std::string, std::string>> assets;
  download::EngineSettings settings;
  ApplyPlace place;
};

// A running update download, owned by the update window: dropping it stops
// the task (an install already under way runs to its end; its result is
// then lost).
class UpdateDownload {
public:
  UpdateDownload() = default;
  UpdateDownload(UpdateDownload&&) noexcept = default;
  UpdateDownload& operator=(UpdateDownload&& other) noexcept {
    if (this != &other) {
      stop_.stop();
      progress_ = std::move(other.progress_);
      installing_ = std::move(other.installing_);
      slot_ = std::move(other.slot_);
      stop_ = std::move(other.stop_);
    }
    return *this;
  }
  ~UpdateDownload() { stop_.stop(); }

  // Starts the task on `runtime`.
  static UpdateDownload start(Runtime& runtime, DownloadRequest request, std::function<void()> wake);

  std::uint64_t done() const { return progress_->downloaded.load(std::memory_order_relaxed); }
  std::uint64_t total() const { return progress_->size.load(std::memory_order_relaxed); }
  bool installing() const { return installing_->load(std::memory_order_acquire); }
  const ApplySlot& slot() const { return slot_; }

private:
  std::shared_ptr<tools::DownloadProgress> progress_ = std::make_shared<tools::DownloadProgress>();
  std::shared_ptr<std::atomic<bool>> installing_ = std::make_shared<std::atomic<bool>>(false);
  ApplySlot slot_;
  CancelToken stop_;
};

// The task itself; `installing` is set before the install begins.
Task<ApplyResult> download_update(DownloadRequest request, std::shared_ptr<tools::DownloadProgress> progress,
                                  std::shared_ptr<std::atomic<bool>> installing, std::function<void()> wake,
                                  CancelToken stop);

} // namespace tov::update
