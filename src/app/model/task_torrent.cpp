#include "app/model/task_torrent.hpp"

#include <utility>

#include "i18n/i18n.hpp"

namespace tov::model {
namespace {

// Parameters by value: the coroutine owns them while it waits to run.
tov::Task<void> pause_detached(std::shared_ptr<TorrentSession> session, std::string key) {
  co_await session->pause_torrent(std::move(key));
}

tov::Task<void> remove_detached(std::shared_ptr<TorrentSession> session, std::string key) {
  co_await session->remove_torrent(std::move(key));
}

} // namespace

TorrentTask::TorrentTask(Runtime& runtime, url::Url address, std::string key,
                         std::shared_ptr<TorrentSessionHolder> holder, std::shared_ptr<TorrentFlags> flags,
                         std::shared_ptr<TorrentLimits> limits, bool keep_sharing)
    : model::Task(TaskKind::torrent), runtime_(&runtime), address_(std::move(address)), key_(std::move(key)),
      holder_(std::move(holder)), flags_(std::move(flags)), limits_(std::move(limits)),
      keep_sharing_(keep_sharing) {}

bool TorrentTask::stop_marked() const {
  std::lock_guard lock(flags_->mutex);
  return flags_->stop;
}

void TorrentTask::set_piece_order(std::uint8_t order) {
  std::lock_guard lock(flags_->mutex);
  flags_->piece_order = order;
}

void TorrentTask::stop() {
  {
    std::lock_guard lock(flags_->mutex);
    flags_->stop = true;
  }
  std::shared_ptr<TorrentSession> session = holder_->session();
  if (!session)
    return;
  const std::optional<torrent::TorrentState> state = session->torrent_state(key_);
  if (state && state->kind == torrent::k_seeding)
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

void TorrentTask::set_upload_limit(SpeedLimit limit) {
  std::lock_guard lock(limits_->mutex);
  limits_->upload = limit;
  if (std::shared_ptr<TorrentSession> session = holder_->session())
    session->set_torrent_limits(key_, limits_->download, limits_->upload);
}

SpeedLimit TorrentTask::current_limit() const {
  std::lock_guard lock(limits_->mutex);
  return limits_->download && *limits_->download > 0 ? limits_->download : std::nullopt;
}

std::shared_ptr<const download::JobSnapshot> TorrentTask::poll() {
  download::JobSnapshot snapshot = new_snapshot(address_);
  // A torrent goes on from the pieces it has.
  snapshot.resumable = download::k_resumable;
  std::shared_ptr<TorrentSession> session = holder_->session();
  std::optional<torrent::TorrentState> state;
  if (session)
    state = session->torrent_state(key_);
  if (stop_marked()) {
    snapshot.status = download::k_stopped;
    if (state) {
      snapshot.size = state->total;
      snapshot.downloaded = state->have;
    } else if (seen_) {
      snapshot.size = seen_->total;
      snapshot.downloaded = seen_->have;
    }
    return std::make_shared<const download::JobSnapshot>(std::move(snapshot));
  }
  if (!session) {
    std::optional<std::string> failure = holder_->failure();
    if (!failure)
      return nullptr; // still starting
    snapshot.status = download::k_failed;
    snapshot.failure = std::move(failure);
    return std::make_shared<const download::JobSnapshot>(std::move(snapshot));
  }
  if (!state) {
    if (seen_ && seen_->total > 0 && seen_->have >= seen_->total) {
      snapshot.status = download::k_complete;
      snapshot.size = seen_->total;
      snapshot.downloaded = seen_->have;
    } else {
      snapshot.status = download::k_failed;
      snapshot.failure = std::string(i18n::tr("the torrent is no longer there"));
    }
    return std::make_shared<const download::JobSnapshot>(std::move(snapshot));
  }
  seen_ = Seen{state->have, state->total};
  if ((state->kind == torrent::k_downloading || state->kind == torrent::k_seeding) &&
      state->kind > phase_reached_) {
    phase_reached_ = state->kind;
    if (on_transfer_)
      on_transfer_();
  }
  snapshot.status = job_status_of_torrent(state->kind);
  snapshot.size = state->total;
  snapshot.downloaded = state->have;
  if (state->error && snapshot.status == download::k_failed)
    snapshot.failure = state->error;
  if (snapshot.status == download::k_complete && !keep_sharing_ && !std::exchange(removal_started_, true))
    runtime_->detach(remove_detached(std::move(session), key_));
  return std::make_shared<const download::JobSnapshot>(std::move(snapshot));
}

std::uint8_t job_status_of_torrent(std::uint8_t kind) {
  switch (kind) {
  case torrent::k_checking:
    return download::k_verifying;
  case torrent::k_downloading:
    return download::k_downloading;
  case torrent::k_seeding:
    return download::k_complete;
  case torrent::k_paused:
    return download::k_stopped;
  default:
    return download::k_failed;
  }
}

} // namespace tov::model
