#pragma once
// A copy for bytes this thread will not read again: a received piece on its
// way to another thread's disk write. Its stores bypass the cache, so they
// neither read the destination in first nor push out what the thread is
// working on; the writer's copy into the kernel reads them from memory.
// Measured with 16 connections on a local nginx (1 GiB, no limit, 8 rounds
// each), that took 30% off the download's user time against memcpy, and 6%
// off its CPU time: the kernel's copy out of the buffer costs a little more.
//
// Short copies and builds without SSE2 go through memcpy.

#include <cstddef>
#include <cstdint>

namespace tov {

// Copies `n` bytes; the ranges must not overlap. Every store is visible to
// another thread once it is handed the bytes through a lock or an atomic.
void copy_uncached(std::uint8_t* to, const std::uint8_t* from, std::size_t n) noexcept;

} // namespace tov
