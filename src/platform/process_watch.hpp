#pragma once
// Watching another process for its end. The command-line mode watches the
// launcher that waits for it, so that a killed launcher never leaves a command
// running on its own.
//
// The watch holds a pidfd, not the bare number: a process id that the system
// hands out again after the process ended can never be taken for it.

#include <cstdint>
#include <functional>

#include "base/error.hpp"
#include "platform/unique_fd.hpp"

namespace tov::platform {

// What came of opening a process for watching.
enum class ProcessOpen : std::uint8_t {
  opened,
  // No process with that id runs now: it ended (and was collected), or the
  // number cannot be a process id at all.
  not_running,
  // The system offers no way to watch it here (no pidfd support, no
  // descriptors left).
  unavailable,
};

struct OpenedProcess {
  ProcessOpen outcome = ProcessOpen::unavailable;
  UniqueFd handle; // valid when `opened`
};

// Opens process `pid` for waiting. Any thread.
OpenedProcess open_process(std::uint32_t pid);

// Blocks until the process behind `handle` has ended (a process that has
// already ended, collected or not, returns at once).
Result<void> wait_process_end(const UniqueFd& handle);

// Starts a detached thread that owns `handle`, waits for the process to end,
// then calls `on_end` on that thread. Nobody joins the thread: it lives until
// the process ends or the program does. Fails only when no thread can start.
Result<void> watch_process_end(UniqueFd handle, std::function<void()> on_end);

} // namespace tov::platform
