#pragma once
// Private to engine/download: only its own files include this header.
// Reading one range for a connection worker: the stream's bytes go through
// the check of the bytes asked again in front of the range (they must match
// the part file), the speed limiters and the worker's planner slot into a
// buffer that the segment writer puts on disk. On the way the connection's
// speed is sampled, the job's best speed raised, and a connection much
// slower than the best one gives its range up. A range read to its end
// leaves the connection ready for the next request.
//
// Threads: inside the worker's task, on the job's strand, which owns the
// planner and the job's state; the learned-limits table is locked for one
// short look or update. Disk reads and writes run on the blocking pool.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <chrono>
#include <cstdint>
#include <expected>

#include "base/error.hpp"
#include "base/runtime.hpp"
#include "engine/core/engine_error.hpp"
#include "engine/download/part_file.hpp"
#include "engine/download/runner.hpp"
#include "engine/download/writer.hpp"

namespace tov::download {

// The buffers of one job together stay within this; each holds at most this
// divided by the configured number of connections. It bounds the growth
// while the state saver flushes: a flush of a large part file to a real disk
// takes long enough for 16 connections to pile up over 100 MiB under a
// larger bound, while writing on during it costs no speed (the saved state
// claims only what was written before its flush).
inline constexpr std::uint64_t k_buffer_memory = 4'194'304;
// A buffer is written after this long even when it is not full.
inline constexpr std::chrono::seconds k_buffer_age{1};
inline constexpr std::chrono::milliseconds k_speed_sample{500};
// A connection raises the job's best speed only after this many bytes.
inline constexpr std::uint64_t k_best_speed_after = 262'144;
// A connection is slow when its speed times this is below the best speed...
inline constexpr std::uint64_t k_slow_factor = 4;
// ...once it has been active this long...
inline constexpr std::chrono::seconds k_slow_after{2};
// ...and only when its slot needs more than this many seconds at its speed.
inline constexpr double k_slow_left_seconds = 2.0;

// A range read to its end (`continue_on`, ending at `position`), or given
// up because another worker took the slot.
struct RangeComplete {
  bool continue_on = false;
  std::uint64_t position = 0;
  friend bool operator==(const RangeComplete&, const RangeComplete&) = default;
};
using RangeOutcome = std::expected<RangeComplete, EngineError>;

struct ByteRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0; // exclusive
};

// The most one buffer holds: k_buffer_memory / connections (1..128).
std::uint64_t buffer_cap(std::uint32_t connections);

// What a buffer gathers before it is written. A job of few connections
// (each buffer's cap at least k_wide_buffer_cap) gathers k_wide_segment:
// each write is a hand-over to the disk thread and back, and a single
// stream at full speed otherwise spends a tenth of its CPU on those wakes.
// Jobs of more connections gather k_segment_buffer, which keeps their
// memory down; their writes come from many streams at once anyway.
inline constexpr std::uint64_t k_wide_buffer_cap = 1'048'576;
inline constexpr std::size_t k_wide_segment = 262'144;
std::size_t gather_size(std::uint64_t cap);

// Bytes per second, saturated into 64 bits (0 without active time).
std::uint64_t speed_of(std::uint64_t bytes, std::chrono::nanoseconds active);

// Whether a connection at `speed` with `left` bytes of its slot to go is
// given up against the job's `best` speed.
bool too_slow(std::uint64_t speed, std::uint64_t best, std::uint64_t left);

// Exactly `length` bytes of the file at `offset`; blocking. A file that ends
// before them is an error.
Result<Bytes> read_exact_at(const PartFileHandle& file, std::uint64_t offset, std::uint64_t length);

// Reads `stream`, whose first byte is the byte at range.start - overlap, into
// the part file for worker `number`. A `continuation` (the job's open
// answer) runs on into the untouched slots after its own while the server's
// support for ranges is not known. The stream must outlive the call.
Task<RangeOutcome> read_range(TransferContext& context, std::uint32_t number, BodySource& stream,
                              ByteRange range, std::uint64_t overlap, bool continuation);

} // namespace tov::download
