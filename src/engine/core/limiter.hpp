#pragma once
// Speed limits: a token bucket in bytes that holds at most one second's worth
// and may go into debt. A taker is never refused; it is told how long to wait
// before it may go on, and awaits that on the runtime's timer (a stop while
// waiting leaves the tokens taken). Each job has one limiter of its own; a
// limiter may also be shared by several jobs. The limiter counts the bytes
// that passed through it as well.
//
// Any thread: the bucket's mutex is held for a few floating-point operations,
// never across a wait; the rate and the byte count are atomics.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "engine/core/clock.hpp"

namespace tov::limiter {

class Limiter {
public:
  // `rate` in bytes per second, 0 = unlimited. The bucket starts empty and
  // its last refill is now. The clock must outlive the limiter.
  explicit Limiter(std::uint64_t rate = 0, const clock::Clock& clock = clock::steady());
  Limiter(const Limiter&) = delete;
  Limiter& operator=(const Limiter&) = delete;

  std::uint64_t rate() const { return rate_.load(std::memory_order_relaxed); }
  // Takes effect at the next take; the bucket keeps its tokens. Waits
  // already handed out are re-timed by their waiters (retime).
  void set_rate(std::uint64_t bytes_per_second) { rate_.store(bytes_per_second, std::memory_order_relaxed); }

  // Bytes taken minus bytes given back.
  std::uint64_t passed() const { return passed_.load(std::memory_order_relaxed); }

private:
  friend struct Wait take_wait(Limiter& limiter, std::uint64_t n);
  friend void refund(Limiter& limiter, std::uint64_t n);

  const clock::Clock& clock_;
  std::mutex bucket_mutex_;
  double tokens_ = 0; // may be negative: a debt
  clock::Instant last_;
  std::atomic<std::uint64_t> rate_;
  std::atomic<std::uint64_t> passed_{0};
};

// How long a taker must wait before it goes on (zero: at once), and the rate
// that wait was reckoned at.
struct Wait {
  std::chrono::nanoseconds time{0};
  std::uint64_t rate = 0;
};

// Takes n bytes. A job passes every received chunk through its own limiter,
// awaits the wait, then does the same with the shared one.
Wait take_wait(Limiter& limiter, std::uint64_t n);

inline std::chrono::nanoseconds take(Limiter& limiter, std::uint64_t n) {
  return take_wait(limiter, n).time;
}

// What is left of a wait reckoned at `from` bytes a second when the rate is
// `to` now: the same bytes still owed, paid at the new rate; nothing when
// `to` is unlimited.
std::chrono::nanoseconds retime(std::chrono::nanoseconds left, std::uint64_t from, std::uint64_t to);

// Gives back n taken bytes that are not to count (a planner refused them).
void refund(Limiter& limiter, std::uint64_t n);

// Takes n bytes and waits until they may pass. A rate changed during the
// wait re-times what is left of it within `k_rate_look`, so that a limit
// lifted or raised frees the taker soon. False when `token` stopped first
// (the bytes stay taken).
Task<bool> acquire(Limiter& limiter, std::uint64_t n, CancelToken token);

// How often a waiting taker looks at the rate again.
inline constexpr std::chrono::milliseconds k_rate_look{200};

} // namespace tov::limiter
