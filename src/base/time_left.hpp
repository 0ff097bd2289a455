#pragma once
// The time a wait may still take, in the whole milliseconds poll() counts.
// Rounded up: a wait asked to last until `deadline` never gives up before
// it; 0 once the deadline has come.

#include <algorithm>
#include <chrono>
#include <limits>

namespace tov {

inline int milliseconds_left(std::chrono::steady_clock::time_point deadline,
                             std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now()) {
  if (deadline <= now)
    return 0;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
  return static_cast<int>(std::min<decltype(left)>(left, std::numeric_limits<int>::max()));
}

} // namespace tov
