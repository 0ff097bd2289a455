#include "platform/allocator.hpp"

#include <malloc.h>

namespace tov::platform {

namespace {

constexpr int k_mapped_from = 1 << 20;      // bytes: larger blocks get a mapping of their own
constexpr int k_kept_free = 32 << 20;       // bytes of free heap top kept before giving it back
constexpr int k_heaps = 1;                  // one heap for every thread

} // namespace

void tune_allocator() {
  // Both are hints: an allocator that refuses them works as before.
  (void)::mallopt(M_MMAP_THRESHOLD, k_mapped_from);
  (void)::mallopt(M_TRIM_THRESHOLD, k_kept_free);
  (void)::mallopt(M_ARENA_MAX, k_heaps);
}

void trim_memory() {
  (void)::malloc_trim(0);
}

} // namespace tov::platform
