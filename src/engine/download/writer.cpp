#include "engine/download/writer.hpp"

#include <algorithm>
#include <chrono>
#include <shared_mutex>
#include <span>

#include "base/wait.hpp"
#include "engine/core/disk.hpp"
#include "engine/download/connection_entry.hpp"
#include "engine/download/job_shared.hpp"
#include "engine/download/paced_pieces.hpp"
#include "engine/download/planner.hpp"

namespace tov::download {

namespace {

void set_stream_state(JobShared& job, ConnectionState::Kind kind) {
  set_connection_state(job, 0, ConnectionState{kind, std::nullopt, 0, {}});
}

template <class Fn> Result<void> guarded_write(Fn& job) {
  try {
    return job();
  } catch (...) {
    return std::unexpected(Error("writer panicked"));
  }
}

// Runs `write` (a write into `file`) guarded and, when it succeeded, asks for
// the file's write-back to start, so the bytes head for the disk while the
// connections go on reading.
template <class Write>
Result<void> write_then_start_write_back(PartFileHandle& file, Runtime* runtime, std::uint64_t length,
                                         Write& write) {
  auto result = guarded_write(write);
  if (result && runtime)
    file.start_write_back(*runtime, length);
  return result;
}

} // namespace

Task<std::expected<void, EngineError>> pass_limiters(limiter::Limiter& own, limiter::Limiter* shared_limiter,
                                                     std::uint64_t n, CancelToken token) {
  for (limiter::Limiter* bucket : {&own, shared_limiter}) {
    if (!bucket)
      continue;
    const bool passed = co_await limiter::acquire(*bucket, n, token);
    if (!passed)
      co_return std::unexpected(EngineError::Cancelled{});
  }
  co_return std::expected<void, EngineError>{};
}

Task<std::expected<std::uint64_t, EngineError>> write_body(std::unique_ptr<BodySource> body,
                                                           std::shared_ptr<PartFileHandle> part_file,
                                                           std::shared_ptr<JobShared> job, CancelToken cancel,
                                                           std::shared_ptr<limiter::Limiter> shared_limiter) {
  set_stream_state(*job, ConnectionState::Kind::receiving);
  const std::optional<std::uint64_t> expected = body->expected_size();
  std::uint64_t written = 0;
  PacedPieces pieces(job->limiter, shared_limiter.get());
  for (;;) {
    auto piece = co_await pieces.next(*body, cancel);
    if (cancel.stopped())
      co_return std::unexpected(EngineError::Cancelled{});
    if (!piece)
      co_return std::unexpected(std::move(piece).error());
    if (!*piece) {
      if (expected && *expected != written)
        co_return std::unexpected(EngineError::ShortBody{});
      set_stream_state(*job, ConnectionState::Kind::done);
      co_return written;
    }
    auto bytes = std::make_shared<Bytes>(std::move(**piece));
    auto passed = co_await pass_limiters(job->limiter, shared_limiter.get(), bytes->size(), cancel);
    if (!passed)
      co_return std::unexpected(std::move(passed).error());
    auto write = [file = part_file, bytes, at = written, runtime = Runtime::current()]() -> Result<void> {
      auto body = [&] { return file->write_all_at(at, std::span<const std::uint8_t>(*bytes)); };
      return write_then_start_write_back(*file, runtime, bytes->size(), body);
    };
    auto done = co_await run_in_lane(part_file->device(), std::move(write));
    if (!done)
      co_return std::unexpected(disk::engine_io_error(std::move(done).error(), part_file->path()));
    written += bytes->size();
    JobState& state = job->state();
    state.single_stream_bytes = written;
    if (!state.connections.empty())
      state.connections.front().downloaded = written;
    job->publish(Change::counters);
  }
}

namespace {

// The worker's full buffer, handed over. The worker's next one is the next
// piece itself most of the time (taken over whole), so no room is made for
// it here: read_range makes it when a piece has to be copied in.
std::shared_ptr<Bytes> take_buffer(Bytes& buffer) {
  return std::make_shared<Bytes>(std::exchange(buffer, Bytes{}));
}

// The blocking job that puts `taken` into the part file at `at` and starts
// its way to the disk. Made on a task thread.
auto write_job(const TransferContext& context, std::uint64_t at, std::shared_ptr<Bytes> taken) {
  std::shared_ptr<std::shared_mutex> pause;
  if (context.settings.save_pause)
    pause = context.settings.save_pause->lock;
  return [file = context.part_file, taken = std::move(taken), pause, at,
          runtime = Runtime::current()]() -> Result<void> {
    auto body = [&]() -> Result<void> {
      std::shared_lock<std::shared_mutex> hold;
      if (pause)
        hold = std::shared_lock(*pause);
      return file->write_all_at(at, std::span<const std::uint8_t>(*taken));
    };
    auto result = write_then_start_write_back(*file, runtime, taken->size(), body);
    taken->clear();
    taken->shrink_to_fit();
    return result;
  };
}

// After the write of `length` bytes at `offset`: they leave the buffered
// count; on success `offset` moves past them and the worker's written mark up
// to it.
std::expected<Flushed, EngineError> commit_written(TransferContext& context, std::uint32_t worker,
                                                   std::uint64_t& offset, std::uint64_t length,
                                                   Result<void> written) {
  JobShared& job = *context.shared;
  job.buffered -= length;
  if (!written) {
    job.publish(Change::counters);
    return std::unexpected(disk::engine_io_error(std::move(written).error(), context.part_file->path()));
  }
  offset += length;
  const planner::Commit commit = planner::commit_slot(running_planner(job), worker, offset);
  // Publishes the written count and the planner's new mark together.
  connection_wrote(job, worker, length);
  return Flushed{commit.finished, commit.committed};
}

} // namespace

Task<std::expected<Flushed, EngineError>> flush_buffer(TransferContext& context, std::uint64_t& offset,
                                                       Bytes& buffer, std::uint32_t worker) {
  auto taken = take_buffer(buffer);
  const std::uint64_t length = taken->size();
  Result<void> written;
  if (length > 0)
    written = co_await run_in_lane(context.part_file->device(), write_job(context, offset, std::move(taken)));
  co_return commit_written(context, worker, offset, length, std::move(written));
}

WriteBehind::~WriteBehind() {
  if (in_flight_)
    context_.shared->buffered -= length_;
}

void WriteBehind::start(std::uint64_t& offset, Bytes& buffer) {
  auto taken = take_buffer(buffer);
  at_ = offset;
  length_ = taken->size();
  offset += length_;
  in_flight_ = true;
  write_ = Runtime::current()->spawn_in_lane(context_.part_file->device(),
                                             write_job(context_, at_, std::move(taken)));
}

Task<std::expected<std::optional<Flushed>, EngineError>> WriteBehind::settle() {
  if (!std::exchange(in_flight_, false))
    co_return std::nullopt;
  auto done = co_await write_.wait();
  Result<void> written = done ? std::move(*done) : std::unexpected(Error("writer panicked"));
  std::uint64_t at = at_;
  auto flushed = commit_written(context_, worker_, at, length_, std::move(written));
  if (!flushed)
    co_return std::unexpected(std::move(flushed).error());
  co_return *flushed;
}

} // namespace tov::download
