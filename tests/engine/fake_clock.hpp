#pragma once
// A monotonic clock that moves only when a test says so.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "engine/core/clock.hpp"

namespace tov::test {

class FakeClock final : public clock::Clock {
public:
  clock::Instant now() const override {
    ++reads_;
    return start_ + std::chrono::nanoseconds(offset_.load());
  }
  // How often the time was asked: a loop that reads it each round has run that often.
  std::size_t reads() const { return reads_.load(); }
  void advance(std::chrono::nanoseconds by) { offset_ += by.count(); }
  clock::Instant start() const { return start_; }

private:
  // An arbitrary base far from the clock's epoch, so that nothing depends on it.
  clock::Instant start_ = std::chrono::steady_clock::now();
  std::atomic<std::int64_t> offset_{0};
  mutable std::atomic<std::size_t> reads_{0};
};

} // namespace tov::test
