#pragma once
// A value made once by whichever task first needs it, while the others that
// need it meanwhile wait instead of making their own. When the maker is
// stopped before it is done, a waiting task takes over.
//
// Threads: `get` from tasks of a Runtime, any number at once.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <algorithm>
#include <chrono>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "base/wakeup.hpp"

namespace tov {

template <class T> class AsyncOnce {
public:
  // The value, made by `make(token)` when there is none yet. `make` returns a
  // Task<std::optional<T>>: none when it was stopped, so that nothing is kept.
  // `cancelled` when `token` stops first.
  template <class Make> Task<std::expected<T, WaitError>> get(Make make, CancelToken token) {
    for (;;) {
      std::shared_ptr<Wakeup> wake;
      {
        std::lock_guard lock(mutex_);
        if (value_)
          co_return *value_;
        if (making_) {
          wake = std::make_shared<Wakeup>();
          waiters_.push_back(wake);
        } else {
          making_ = true;
        }
      }
      if (!wake) {
        std::optional<T> made = co_await make(token);
        std::vector<std::shared_ptr<Wakeup>> waiting;
        {
          std::lock_guard lock(mutex_);
          making_ = false;
          if (made)
            value_ = *made;
          waiting.swap(waiters_);
        }
        // Abandoned: every waiter looks again and one of them makes it.
        for (auto& waiter : waiting)
          waiter->notify();
        if (!made)
          co_return std::unexpected(WaitError(WaitErrorKind::cancelled));
        co_return std::move(*made);
      }
      // A day without news only makes it look again.
      auto woken = co_await wake->wait_until(SteadyClock::now() + std::chrono::hours(24), token);
      if (!woken) {
        std::lock_guard lock(mutex_);
        waiters_.erase(std::remove(waiters_.begin(), waiters_.end(), wake), waiters_.end());
        co_return std::unexpected(woken.error());
      }
    }
  }

  // The value once made; none before.
  std::optional<T> peek() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

private:
  mutable std::mutex mutex_;
  std::optional<T> value_;
  bool making_ = false;
  std::vector<std::shared_ptr<Wakeup>> waiters_;
};

} // namespace tov
