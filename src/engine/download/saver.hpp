#pragma once
// Private to engine/download: only its own files include this header.
// The state saver: keeps the resume state file beside a running transfer up
// to date with the bytes on disk, yet not so often that it slows the
// download. A full write first flushes the part file to the disk and only
// then writes the segment positions taken before the flush, so the state
// file never claims bytes that are not on the disk. Changed metadata (a new
// entity tag, a new final address) is written at the next check without a
// flush, keeping the segments of the last full write.
//
// Threads: runs in the transfer runner's task or a task on the same strand
// (the job's); the file work runs on the blocking pool. At most one save per
// transfer at a time.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "engine/core/clock.hpp"
#include "engine/core/engine_error.hpp"
#include "engine/download/runner.hpp"
#include "engine/download/state.hpp"

namespace tov::download {

// When the last save was and what it cost.
struct SaveClock {
  std::uint64_t bytes = 0;       // bytes on disk counted at the last save
  clock::Instant at;             // when the last save ended
  std::chrono::nanoseconds took; // the last full write; 0 after a save without a write
};

// A save is never sooner than this many times the last write took...
inline constexpr std::uint32_t k_save_cost_factor = 9;
// ...capped at this,
inline constexpr std::chrono::seconds k_save_cost_cap{60};
// and is due after this long, or after a sixteenth of the file (kept within
// 1 MiB and 64 MiB) of new bytes.
inline constexpr std::chrono::seconds k_save_every{30};
inline constexpr std::uint64_t k_least_save_step = 1'048'576;
inline constexpr std::uint64_t k_most_save_step = 67'108'864;

// The progress that makes a save due for a file of `size` bytes.
std::uint64_t save_step(std::uint64_t size);

// Whether a save that is not forced is due at `now` with `downloaded` bytes
// on disk.
bool save_due(const SaveClock& clock, clock::Instant now, std::uint64_t downloaded, std::uint64_t size);

// One save step: writes the context's state file when the rule says so
// (always when `forced`), or only its new metadata when that changed. `last`
// and `clock` follow each successful write. Something else at the state
// file's name ends the download with InTheWay.
Task<std::expected<void, EngineError>> save_state(TransferContext& context, state::ResumeState& last,
                                                  SaveClock& clock, bool forced);

// Runs save_state every `interval` until `stop` stops (success) or a step
// fails (its error). A step that has begun is always finished.
Task<std::expected<void, EngineError>> save_loop(std::chrono::nanoseconds interval, CancelToken stop,
                                                 TransferContext& context, state::ResumeState& last,
                                                 SaveClock& clock);

} // namespace tov::download
