#pragma once
// The console of the command-line mode. The standard handles are inherited
// from the starting process (a terminal, or the caller's pipes and files), so
// there is nothing to attach; what remains is the watch on the launcher, so
// that the main program never outlives the `tolvane-cli` waiting for it.
//
// Threads: call once on the main thread, before other threads start.

#include <cstdint>
#include <optional>

#include "base/error.hpp"

namespace tov::platform {

// With a launcher id, ends this process with exit code 1 as soon as that
// process ends, from a watch thread. Without one, or when no process with
// that id runs now, or when the system cannot watch processes at all, the run
// goes on unwatched. Fails only when the watch thread cannot start.
Result<void> attach_console(std::optional<std::uint32_t> launcher);

// Ends this process at once with `code`: standard output and error are
// flushed, nothing else is cleaned up (other threads may be mid-way in their
// work, so running destructors and exit handlers would not be safe).
[[noreturn]] void end_process_now(int code);

} // namespace tov::platform
