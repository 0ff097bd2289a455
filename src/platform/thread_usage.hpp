#pragma once
// How busy a thread was: its CPU time and the process's page faults, read
// from /proc and getrusage.
//
// Threads: any.

#include <cstdint>
#include <optional>

#include <sys/types.h>

namespace tov::platform {

struct ThreadUsage {
  std::uint64_t cpu_ms = 0;                 // user + system time of the thread
  std::optional<std::uint64_t> page_faults; // of the whole process, minor and major
};

// None when the thread is gone or its times cannot be read.
std::optional<ThreadUsage> thread_usage(pid_t thread_id);

// The calling thread's system id.
pid_t current_thread_id();

} // namespace tov::platform
