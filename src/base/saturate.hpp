#pragma once
// Screen places near the ends of the int range: a sum or difference that
// would overflow stays at the range's end.

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tov {

inline int saturated_add(int a, int b) {
  const std::int64_t sum = std::int64_t{a} + b;
  return static_cast<int>(std::clamp<std::int64_t>(sum, std::numeric_limits<int>::min(),
                                                    std::numeric_limits<int>::max()));
}

inline int saturated_sub(int a, int b) {
  const std::int64_t difference = std::int64_t{a} - b;
  return static_cast<int>(std::clamp<std::int64_t>(difference, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

} // namespace tov
