#pragma once
// One stored segment of a download's resume state: bytes [start, cursor) of
// [start, end) are on disk.

#include <cstdint>

namespace tov::state {

struct SavedSegment {
  std::uint64_t start = 0;
  std::uint64_t cursor = 0;
  std::uint64_t end = 0; // exclusive

  friend bool operator==(const SavedSegment&, const SavedSegment&) = default;
};

} // namespace tov::state
