#pragma once
// A wake-up call for one waiting task: any thread may `notify`; the task
// waits until it is notified, a deadline passes, or its token stops. A
// notification that comes while nobody waits is kept for the next wait.
//
// Threads: `notify` from any thread; `wait_until` from one task at a time.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <expected>
#include <mutex>
#include <optional>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "base/wait.hpp"

namespace tov {

class Wakeup {
public:
  void notify();

  // True when notified (the notification is used up), false when `deadline`
  // passed first; `cancelled` when `token` stops.
  Task<std::expected<bool, WaitError>> wait_until(SteadyClock::time_point deadline, CancelToken token);

private:
  std::mutex mutex_;
  bool pending_ = false;
  std::optional<CancelToken> waiting_; // stopped by notify to end the wait early
};

} // namespace tov
