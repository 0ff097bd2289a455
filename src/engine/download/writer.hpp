#pragma once
// Private to engine/download: only its own files include this header.
// Puts received bytes into the part file and paces them. The single-stream
// writer moves a whole body into the file from byte 0; a connection worker
// gathers its range's bytes in a buffer and hands it to flush_buffer, which
// writes it at its offset and moves the worker's written mark in the
// planner. Every write is positioned (several connections share the one open
// file) and runs on the blocking pool. The writers never flush the file to
// the disk: the state saver does, before any state file claims the bytes.
//
// Threads: from the job's tasks, on its strand (job_shared.hpp); only the
// writes themselves run on the blocking pool.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "engine/core/body_source.hpp"
#include "engine/core/engine_error.hpp"
#include "engine/core/limiter.hpp"
#include "engine/download/job.hpp"
#include "engine/download/part_file.hpp"
#include "engine/download/runner.hpp"

namespace tov::download {

// Passes n bytes through the job's own limiter, then the shared one, waiting
// as they say; Cancelled when `token` stops first (the piece is dropped).
Task<std::expected<void, EngineError>> pass_limiters(limiter::Limiter& own, limiter::Limiter* shared_limiter,
                                                     std::uint64_t n, CancelToken token);

// Writes a whole body into the part file from byte 0; the bytes written.
// ShortBody when the body ends before its known length.
Task<std::expected<std::uint64_t, EngineError>> write_body(std::unique_ptr<BodySource> body,
                                                           std::shared_ptr<PartFileHandle> part_file,
                                                           std::shared_ptr<JobShared> job, CancelToken cancel,
                                                           std::shared_ptr<limiter::Limiter> shared_limiter);

struct Flushed {
  bool finished = false;  // the worker's slot is written to its end and free
  std::uint64_t mark = 0; // the slot's written mark; meaningless without a slot
  friend bool operator==(const Flushed&, const Flushed&) = default;
};

// Writes the worker's buffer at `offset` (leaving an empty one in its place),
// moves `offset` past it and the worker's written mark up to it. On a write
// error nothing moves.
Task<std::expected<Flushed, EngineError>> flush_buffer(TransferContext& context, std::uint64_t& offset,
                                                       Bytes& buffer, std::uint32_t worker);

// A worker's buffer written behind its reading: the full buffer goes to the
// part file while the worker reads on into a fresh one, so one connection
// never waits for the disk between two pieces. For a lone connection read on
// demand (read_range.cpp says when); the others write before they read on. At most one write is in
// flight; the next one, and every end of the range, first settles it, so the
// written mark moves in order and only over bytes that are in the file.
class WriteBehind {
public:
  WriteBehind(TransferContext& context, std::uint32_t worker) : context_(context), worker_(worker) {}
  // A write still in flight goes on; its bytes are no longer counted as
  // received, and without a settle they never count as written.
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  bool in_flight() const { return in_flight_; }
  // Starts writing the buffer at `offset`, leaving an empty buffer in its
  // place and `offset` past it. Only when nothing is in flight.
  void start(std::uint64_t& offset, Bytes& buffer);
  // Waits for the write in flight and moves the written mark over it (as
  // flush_buffer does); none when nothing was in flight.
  Task<std::expected<std::optional<Flushed>, EngineError>> settle();

private:
  TransferContext& context_;
  std::uint32_t worker_;
  bool in_flight_ = false;
  JoinHandle<Result<void>> write_;
  std::uint64_t at_ = 0;
  std::uint64_t length_ = 0;
};

} // namespace tov::download
