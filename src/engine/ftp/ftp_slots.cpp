/*
 * Hands idle sessions and the first transfer between workers by moving unique_ptrs under a mutex.
 * The pool's vector is in order of return: keep() appends, take() sweeps out stale entries and
 * pops the back. Constructors and destructors sit here, where Session and FtpTransfer are
 * complete.
 */
#include "engine/ftp/ftp_slots.hpp"

#include <algorithm>

#include "engine/ftp/ftp_session.hpp"
#include "engine/ftp/ftp_transfer.hpp"

namespace tov::ftp {

SessionPool::SessionPool() = default;

SessionPool::~SessionPool() = default;

std::unique_ptr<Session> SessionPool::keep(std::unique_ptr<Session> session, clock::Instant now) {
  std::lock_guard lock(mutex_);
  // set_limit() evicts nothing, so the size can exceed a lowered limit.
  if (idle_.size() >= limit_)
    return session;
  idle_.push_back(Idle{std::move(session), now});
  return nullptr;
}

std::unique_ptr<Session> SessionPool::take(clock::Instant now, std::chrono::seconds idle_limit,
                                           std::vector<std::unique_ptr<Session>>& stale) {
  std::lock_guard lock(mutex_);
  // Stable, so the most recently returned fresh session stays last.
  const auto fresh_from = std::stable_partition(idle_.begin(), idle_.end(), [&](const Idle& idle) {
    // Truncated to whole seconds: with a limit of 60, 59.9 s counts as 59 and stays.
    return std::chrono::duration_cast<std::chrono::seconds>(now - idle.returned_at) >= idle_limit;
  });
  // Moved out first, since erase alone would destroy these sessions under the lock.
  for (auto it = idle_.begin(); it != fresh_from; ++it)
    stale.push_back(std::move(it->session));
  idle_.erase(idle_.begin(), fresh_from);
  if (idle_.empty())
    return nullptr;
  auto session = std::move(idle_.back().session);
  idle_.pop_back();
  return session;
}

void SessionPool::set_limit(std::size_t limit) {
  std::lock_guard lock(mutex_);
  limit_ = limit;
}

std::size_t SessionPool::limit() const {
  std::lock_guard lock(mutex_);
  return limit_;
}

std::size_t SessionPool::size() const {
  std::lock_guard lock(mutex_);
  return idle_.size();
}

FirstTransferSlot::FirstTransferSlot() = default;

FirstTransferSlot::~FirstTransferSlot() = default;

std::unique_ptr<FtpTransfer> FirstTransferSlot::put(std::unique_ptr<FtpTransfer> transfer) {
  std::lock_guard lock(mutex_);
  std::swap(transfer_, transfer);
  return transfer;
}

std::unique_ptr<FtpTransfer> FirstTransferSlot::take() {
  std::lock_guard lock(mutex_);
  // Leaves null behind, so only one caller gets a given transfer.
  return std::move(transfer_);
}

} // namespace tov::ftp
