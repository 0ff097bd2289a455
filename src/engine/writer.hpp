#pragma once
// Puts received bytes into the part file and paces them. The single-stream
// writer moves a whole body into the file from byte 0; a connection worker
// gathers its range's bytes in a buffer and hands it to flush_buffer, which
// writes it at its offset and moves the worker's written mark in the
// planner. Every write is positioned (several connections share the one open
// file) and runs on the blocking pool. The writers never flush the file to
// the disk: the state saver does, before any state file claims the bytes.
//
// Threads: from tasks of the runtime; locks of JobShared are taken one at a
// time and never across a wait.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "engine/engine_error.hpp"
#include "engine/job.hpp"
#include "engine/limiter.hpp"
#include "engine/part_file.hpp"
#include "engine/runner.hpp"

namespace tov::download {

using Bytes = std::vector<std::uint8_t>;

// A worker's buffer holds this much before it is written.
inline constexpr std::size_t k_segment_buffer = 262'144;
// The room a fresh buffer gets: a small piece that fills it needs no second
// allocation and copy, and a piece made with this room (or more) is taken
// over whole by a worker whose buffer is empty.
inline constexpr std::size_t k_segment_room = k_segment_buffer + 65'536;

// A received piece copied once, without zeroing the new buffer first, into
// that room (or its own size when larger): what a body source hands on.
Bytes piece_with_room(std::span<const std::uint8_t> bytes);

// Where a single stream's bytes come from: an HTTP answer or an FTP data
// stream, each behind its own adapter.
class BodySource {
public:
  virtual ~BodySource() = default;
  // The next piece; none at the end of the body; Cancelled when `token`
  // stops first.
  virtual Task<std::expected<std::optional<Bytes>, EngineError>> next_chunk(CancelToken token) = 0;
  // The body's exact length when it is known.
  virtual std::optional<std::uint64_t> expected_size() const = 0;
  // Ends a transfer whose needed bytes have all arrived so that its
  // connection can serve the next one: by default the rest of the body is
  // read and dropped. Failures are of no interest here.
  virtual Task<void> finish(CancelToken token);
  // Whether the transfer is finished even when the reader stopped before the
  // end of what it asked for (a data stream that is closed with its reply,
  // unlike an HTTP answer whose unread rest would cost the connection).
  virtual bool finishes_early() const { return false; }
};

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
// never waits for the disk between two pieces. At most one write is in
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
