#include "base/wakeup.hpp"

namespace tov {

void Wakeup::notify() {
  std::optional<CancelToken> waiting;
  {
    std::lock_guard lock(mutex_);
    pending_ = true;
    waiting = waiting_;
  }
  // Outside the lock: stopping runs the sleeping task's cancel hook.
  if (waiting)
    waiting->stop();
}

Task<std::expected<bool, WaitError>> Wakeup::wait_until(SteadyClock::time_point deadline, CancelToken token) {
  // The sleep watches a child of the caller's token, which notify stops too.
  CancelToken wake = token.child();
  bool notified = false;
  {
    std::lock_guard lock(mutex_);
    notified = std::exchange(pending_, false);
    if (!notified)
      waiting_ = wake;
  }
  if (!notified) {
    auto slept = co_await sleep_until(deadline, wake);
    (void)slept; // the flags below say why it ended
    std::lock_guard lock(mutex_);
    waiting_.reset();
    notified = std::exchange(pending_, false);
  }
  if (token.stopped())
    co_return std::unexpected(WaitError(WaitErrorKind::cancelled));
  co_return notified;
}

} // namespace tov
