#pragma once
// A counting semaphore for tasks: `acquire` waits, first come first served,
// until a permit is free, and gives a Permit that returns it when dropped. A
// task stopped by its token, or dropped while it waits, leaves the queue; a
// permit granted to a waiter that has just gone is passed on.
//
// Threads: `acquire` from tasks of a Runtime; permits may be dropped on any
// thread; `available` and `waiting` from anywhere.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "base/wait_error.hpp"

namespace tov {

class AsyncSemaphore;

class [[nodiscard]] Permit {
public:
  Permit() = default;
  Permit(Permit&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
  Permit& operator=(Permit&& other) noexcept;
  Permit(const Permit&) = delete;
  Permit& operator=(const Permit&) = delete;
  ~Permit() { release(); }

  bool held() const { return owner_ != nullptr; }
  void release();

  struct Shared; // the semaphore's state, internal

private:
  friend class AsyncSemaphore;
  explicit Permit(std::shared_ptr<Shared> owner) : owner_(std::move(owner)) {}
  std::shared_ptr<Shared> owner_;
};

class AsyncSemaphore {
public:
  explicit AsyncSemaphore(std::size_t permits);
  AsyncSemaphore(const AsyncSemaphore&) = delete;
  AsyncSemaphore& operator=(const AsyncSemaphore&) = delete;

  // A permit; `cancelled` when `token` stops first.
  Task<std::expected<Permit, WaitError>> acquire(CancelToken token);

  std::size_t available() const;
  std::size_t waiting() const;

private:
  std::shared_ptr<Permit::Shared> shared_;
};

} // namespace tov
