#pragma once
// The monotonic clock behind the engine's timed rules (limiter refills, learned
// host limits). Holders take it by reference so that tests can hand in a clock
// they move by hand.

#include <chrono>

namespace tov::clock {

using Instant = std::chrono::steady_clock::time_point;

class Clock {
public:
  virtual ~Clock() = default;
  // Any thread.
  virtual Instant now() const = 0;
};

// The system's monotonic clock; lives for the whole process.
const Clock& steady();

} // namespace tov::clock
