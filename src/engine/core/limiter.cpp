/*
 * Meters bytes through a bucket that takers may overdraw, turning the debt into a waiting time.
 * take_wait settles the bucket under its mutex and returns the wait with the rate it was reckoned
 * at; acquire sleeps that wait off in slices and has retime rescale the rest when the rate
 * changes. refund undoes a take in both the byte count and the bucket.
 */
#include "engine/core/limiter.hpp"

#include <algorithm>
#include <cmath>

#include "base/wait.hpp"

namespace tov::limiter {

Limiter::Limiter(std::uint64_t rate, const clock::Clock& clock)
    : clock_(clock), last_(clock.now()), rate_(rate) {}

namespace {

// A single huge take can owe more than a duration holds; such a wait ends
// only by a stop, so it is clamped well below the largest duration, leaving
// room for now + wait as a timer's deadline.
constexpr auto k_longest = std::chrono::nanoseconds::max() / 2;

std::chrono::nanoseconds clamped_nanos(double nanos) {
  // The negated comparison also sends a NaN to the longest wait, as converting one to an integer
  // is undefined.
  if (!(nanos < static_cast<double>(k_longest.count())))
    return k_longest;
  return std::chrono::nanoseconds(static_cast<std::int64_t>(nanos));
}

} // namespace

Wait take_wait(Limiter& limiter, std::uint64_t n) {
  limiter.passed_.fetch_add(n, std::memory_order_relaxed);
  std::uint64_t rate = limiter.rate_.load(std::memory_order_relaxed);
  // Unlimited takes leave the bucket and last_ alone, so the next limited take sees the whole time
  // since as refill, capped at one second's worth.
  if (rate == 0)
    return {};

  double available = 0;
  {
    std::lock_guard lock(limiter.bucket_mutex_);
    clock::Instant now = limiter.clock_.now();
    double elapsed = 0;
    if (now > limiter.last_)
      elapsed = std::chrono::duration<double>(now - limiter.last_).count();
    // Stored even when the clock reads earlier than before; that take gets no refill, and later
    // ones count from the new reading.
    limiter.last_ = now;
    double cap = static_cast<double>(rate);
    double refilled = limiter.tokens_ + elapsed * cap;
    available = std::isnan(refilled) ? cap : std::min(refilled, cap);
    // At 1,000 bytes a second, an empty bucket after half a second holds 500; taking 1,500 leaves
    // -1,000, a wait of one second.
    available -= static_cast<double>(n);
    limiter.tokens_ = available;
  }
  if (available >= 0)
    return {std::chrono::nanoseconds::zero(), rate};
  // Rounded up: the debt is paid in full when the wait ends.
  return {clamped_nanos(std::ceil(-available * 1e9 / static_cast<double>(rate))), rate};
}

std::chrono::nanoseconds retime(std::chrono::nanoseconds left, std::uint64_t from, std::uint64_t to) {
  if (to == 0 || left <= std::chrono::nanoseconds::zero())
    return std::chrono::nanoseconds::zero();
  if (from == to || from == 0)
    return left;
  // Two seconds left at 100 bytes a second owe 200 bytes, which take half a second at 400.
  return clamped_nanos(
      std::ceil(static_cast<double>(left.count()) * static_cast<double>(from) / static_cast<double>(to)));
}

void refund(Limiter& limiter, std::uint64_t n) {
  std::uint64_t current = limiter.passed_.load(std::memory_order_relaxed);
  // A failed exchange reloads current, so the subtraction is worked out afresh; the min keeps the
  // count from wrapping below zero.
  while (!limiter.passed_.compare_exchange_weak(current, current - std::min(current, n),
                                                std::memory_order_relaxed))
    ;
  if (limiter.rate_.load(std::memory_order_relaxed) == 0)
    return;
  std::lock_guard lock(limiter.bucket_mutex_);
  // This may lift the bucket above one second's worth; the next limited take caps it again.
  limiter.tokens_ += static_cast<double>(n);
}

Task<bool> acquire(Limiter& limiter, std::uint64_t n, CancelToken token) {
  const Wait wait = take_wait(limiter, n);
  std::chrono::nanoseconds left = wait.time;
  std::uint64_t rate = wait.rate;
  while (left > std::chrono::nanoseconds::zero()) {
    const std::chrono::nanoseconds slice = std::min<std::chrono::nanoseconds>(left, k_rate_look);
    auto slept = co_await sleep(slice, token);
    if (!slept)
      co_return false;
    left -= slice;
    if (const std::uint64_t now = limiter.rate(); now != rate) {
      left = retime(left, rate, now);
      rate = now;
    }
  }
  co_return !token.stopped();
}

} // namespace tov::limiter
