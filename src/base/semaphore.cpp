#include "base/semaphore.hpp"

#include <algorithm>
#include <chrono>
#include <optional>

#include "base/wait.hpp"

namespace tov {

namespace {

struct Waiter {
  CancelToken wake;     // stopped when the permit is granted (or the caller stops)
  bool granted = false; // under the semaphore's mutex
};

} // namespace

struct Permit::Shared {
  std::mutex mutex;
  std::size_t free = 0;
  std::deque<std::shared_ptr<Waiter>> queue;

  // Hands a returned permit to the first waiter, or back to the pool.
  void give_back() {
    std::shared_ptr<Waiter> next;
    {
      std::lock_guard lock(mutex);
      if (queue.empty()) {
        ++free;
        return;
      }
      next = std::move(queue.front());
      queue.pop_front();
      next->granted = true;
    }
    next->wake.stop();
  }
};

Permit& Permit::operator=(Permit&& other) noexcept {
  if (this != &other) {
    release();
    owner_ = std::exchange(other.owner_, nullptr);
  }
  return *this;
}

void Permit::release() {
  if (auto owner = std::exchange(owner_, nullptr))
    owner->give_back();
}

AsyncSemaphore::AsyncSemaphore(std::size_t permits) : shared_(std::make_shared<Permit::Shared>()) {
  shared_->free = permits;
}

std::size_t AsyncSemaphore::available() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->free;
}

std::size_t AsyncSemaphore::waiting() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->queue.size();
}

namespace {

// Leaves the queue when the waiting frame ends without taking its permit
// (stopped, or destroyed by a stopping runtime); a permit granted meanwhile
// goes to the next waiter.
struct QueueExit {
  std::shared_ptr<Permit::Shared> shared;
  std::shared_ptr<Waiter> waiter;
  bool taken = false;
  ~QueueExit() {
    if (taken || !waiter)
      return;
    bool pass_on = false;
    {
      std::lock_guard lock(shared->mutex);
      if (waiter->granted)
        pass_on = true;
      else
        std::erase(shared->queue, waiter);
    }
    if (pass_on)
      shared->give_back();
  }
};

} // namespace

Task<std::expected<Permit, WaitError>> AsyncSemaphore::acquire(CancelToken token) {
  if (token.stopped())
    co_return std::unexpected(WaitError(WaitErrorKind::cancelled));
  auto shared = shared_;
  QueueExit exit{shared, nullptr};
  bool at_once = false;
  {
    std::lock_guard lock(shared->mutex);
    if (shared->free > 0 && shared->queue.empty()) {
      --shared->free;
      at_once = true;
    } else {
      exit.waiter = std::make_shared<Waiter>(Waiter{token.child()});
      shared->queue.push_back(exit.waiter);
    }
  }
  if (at_once)
    co_return Permit(shared);
  for (;;) {
    auto slept = co_await sleep(std::chrono::hours(1), exit.waiter->wake);
    (void)slept; // a grant, a stop or the hour: looked at below
    {
      std::lock_guard lock(shared->mutex);
      if (exit.waiter->granted) {
        exit.taken = true;
        break;
      }
    }
    if (token.stopped())
      co_return std::unexpected(WaitError(WaitErrorKind::cancelled)); // exit leaves the queue
  }
  Permit permit(shared);
  // Granted and stopped at once: the stop wins, and the permit goes back.
  if (token.stopped())
    co_return std::unexpected(WaitError(WaitErrorKind::cancelled));
  co_return permit;
}

} // namespace tov
