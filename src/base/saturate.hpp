#pragma once
// Sums and differences that would overflow stay at the range's end: screen
// places near the ends of the int range, byte counts near 2^64.

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tov {

inline int saturated_add(int a, int b) {
  const std::int64_t sum = std::int64_t{a} + b;
  return static_cast<int>(
      std::clamp<std::int64_t>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

inline int saturated_sub(int a, int b) {
  const std::int64_t difference = std::int64_t{a} - b;
  return static_cast<int>(
      std::clamp<std::int64_t>(difference, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

inline std::uint64_t saturated_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

} // namespace tov
