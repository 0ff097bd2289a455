#include "app/model/task_torrent.hpp"

#include <utility>

namespace tov::model {
namespace {

// Parameters by value: the coroutine owns them while it waits to run.
tov::Task<void> pause_detached(std::shared_ptr<TorrentSession> session, std::string key) {
  session->pause_torrent(key);
  co_return;
}

tov::Task<void> remove_detached(std::shared_ptr<TorrentSession> session, std::string key) {
  session->remove_torrent(key);
  co_return;
}

} // namespace

TorrentTask::TorrentTask(Runtime& runtime, url::Url address, std::string key,
                         std::shared_ptr<TorrentSessionHolder> holder, std::shared_ptr<TorrentFlags> flags,
                         std::shared_ptr<TorrentLimits> limits)
    : model::Task(TaskKind::torrent), runtime_(&runtime), address_(std::move(address)), key_(std::move(key)),
      holder_(std::move(holder)), flags_(std::move(flags)), limits_(std::move(limits)) {}

bool TorrentTask::stop_marked() const {
  std::lock_guard lock(flags_->mutex);
  return flags_->stop;
}

void TorrentTask::stop() {
  {
    std::lock_guard lock(flags_->mutex);
    flags_->stop = true;
  }
  std::shared_ptr<TorrentSession> session = holder_->session();
  if (!session)
    return;
  const std::optional<TorrentReport> report = session->torrent_state(key_);
  if (report && report->state == k_torrent_finished)
    runtime_->detach(remove_detached(std::move(session), key_));
  else
    runtime_->detach(pause_detached(std::move(session), key_));
}

void TorrentTask::set_limit(SpeedLimit limit) {
  // NOTE: the lock spans the session call so that two limit changes reach
  // the session in the order they were made.
  std::lock_guard lock(limits_->mutex);
  limits_->download = limit;
  if (std::shared_ptr<TorrentSession> session = holder_->session())
    session->set_torrent_limits(key_, limits_->download, limits_->upload);
}

std::shared_ptr<const download::JobSnapshot> TorrentTask::poll() {
  if (stop_marked())
    return nullptr;
  std::shared_ptr<TorrentSession> session = holder_->session();
  if (!session)
    return nullptr;
  const std::optional<TorrentReport> report = session->torrent_state(key_);
  if (!report)
    return nullptr;
  download::JobSnapshot snapshot = new_snapshot(address_);
  snapshot.status = job_status_of_torrent(report->state);
  snapshot.size = report->size;
  snapshot.downloaded = report->done;
  return std::make_shared<const download::JobSnapshot>(std::move(snapshot));
}

std::uint8_t job_status_of_torrent(std::uint8_t torrent_state) {
  switch (torrent_state) {
  case k_torrent_checking:
    return download::k_verifying;
  case k_torrent_downloading:
    return download::k_downloading;
  case k_torrent_finished:
    return download::k_complete;
  case k_torrent_paused:
    return download::k_stopped;
  default:
    return download::k_failed;
  }
}

} // namespace tov::model
