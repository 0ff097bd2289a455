#include "engine/download/read_range.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <optional>

#include <unistd.h>

#include "engine/core/disk.hpp"
#include "engine/core/hosts.hpp"
#include "engine/core/limiter.hpp"
#include "engine/download/connection_entry.hpp"
#include "engine/download/job_shared.hpp"
#include "engine/download/paced_pieces.hpp"
#include "engine/download/planner.hpp"

namespace tov::download {

namespace {

constexpr std::uint32_t k_most_connections = 128;

const planner::Slot* held_slot(const planner::Planner& plan, std::uint32_t worker) {
  for (const auto& slot : plan.slots)
    if (slot.owned && slot.owner == worker)
      return &slot;
  return nullptr;
}

struct Accepted {
  std::optional<std::uint64_t> count; // none: the slot was taken away
  bool finished = false;              // the slot is received to its end
};

// Counts a piece against the worker's slot; a stream that runs on takes the
// untouched slots after its own as it goes.
Accepted accept_piece(JobShared& job, std::uint32_t worker, std::uint64_t at, std::uint64_t length,
                      bool run_on) {
  planner::Planner& plan = running_planner(job);
  auto first = planner::advance_slot(plan, worker, at, length);
  if (!first)
    return {};
  std::uint64_t accepted = *first;
  if (run_on)
    while (accepted < length && planner::absorb_next_slot(plan, worker)) {
      auto more = planner::advance_slot(plan, worker, at + accepted, length - accepted);
      if (!more)
        break;
      accepted += *more;
    }
  bool finished = false;
  if (const planner::Slot* slot = held_slot(plan, worker))
    finished = at + accepted >= slot->end && !(run_on && planner::absorb_next_slot(plan, worker));
  return {accepted, finished};
}

std::uint64_t left_in_slot(JobShared& job, std::uint32_t worker, std::uint64_t at) {
  const planner::Slot* slot = held_slot(running_planner(job), worker);
  return slot && slot->end > at ? slot->end - at : 0;
}

std::uint32_t working_connections(JobShared& job) {
  return planner::working_slots(running_planner(job));
}

void raise_best_speed(JobShared& job, std::uint64_t speed) {
  job.best_speed = std::max(job.best_speed, speed);
}

void refund_piece(TransferContext& context, std::uint64_t n) {
  if (n == 0)
    return;
  limiter::refund(context.shared->limiter, n);
  if (context.settings.shared_limiter)
    limiter::refund(*context.settings.shared_limiter, n);
}

// The first bytes of a connection: a host known to limit connections allows
// at least as many as are working now.
void note_working_host(TransferContext& context) {
  if (!context.settings.host_limits)
    return;
  std::uint32_t working = working_connections(*context.shared);
  hosts::note_working(*context.settings.host_limits, context.server_host(), working);
}

bool slow_rule_applies(TransferContext& context, std::chrono::nanoseconds active) {
  const auto& shared_limiter = context.settings.shared_limiter;
  return context.settings.reconnect_slow && context.shared->limiter.rate() == 0 &&
         (!shared_limiter || shared_limiter->rate() == 0) &&
         std::chrono::duration_cast<std::chrono::seconds>(active) >= k_slow_after;
}

// Settles the write in flight, writes what the buffer holds, then ends with
// `error` (or the writes' own).
Task<RangeOutcome> flush_and_end(TransferContext& context, WriteBehind& behind, std::uint64_t& offset,
                                 Bytes& buffer, std::uint32_t number, EngineError error) {
  auto settled = co_await behind.settle();
  if (!settled)
    co_return std::unexpected(std::move(settled).error());
  auto flushed = co_await flush_buffer(context, offset, buffer, number);
  if (!flushed)
    co_return std::unexpected(std::move(flushed).error());
  co_return std::unexpected(std::move(error));
}

// Writes the buffer in the middle of the range, after the write in flight:
// behind the reading, or at once when `at_once` (a stream that fills ahead
// receives on meanwhile).
Task<std::expected<void, EngineError>> write_midway(TransferContext& context, WriteBehind& behind,
                                                    std::uint64_t& offset, Bytes& buffer,
                                                    std::uint32_t number, bool at_once) {
  auto settled = co_await behind.settle();
  if (!settled)
    co_return std::unexpected(std::move(settled).error());
  if (!at_once) {
    behind.start(offset, buffer);
    co_return std::expected<void, EngineError>{};
  }
  auto written = co_await flush_buffer(context, offset, buffer, number);
  if (!written)
    co_return std::unexpected(std::move(written).error());
  co_return std::expected<void, EngineError>{};
}

// Compares the bytes asked again with the part file; FileChanged when they
// differ.
Task<std::expected<void, EngineError>> check_overlap(std::shared_ptr<PartFileHandle> file, std::uint64_t at,
                                                     std::shared_ptr<const Bytes> piece, std::size_t n) {
  auto read = [file, at, n] { return read_exact_at(*file, at, n); };
  auto on_disk = co_await run_blocking(std::move(read));
  if (!on_disk)
    co_return std::unexpected(disk::engine_io_error(std::move(on_disk).error(), file->path()));
  if (!std::equal(on_disk->begin(), on_disk->end(), piece->begin()))
    co_return std::unexpected(EngineError::FileChanged{});
  co_return std::expected<void, EngineError>{};
}

} // namespace

std::uint64_t buffer_cap(std::uint32_t connections) {
  return k_buffer_memory / std::clamp<std::uint32_t>(connections, 1, k_most_connections);
}

std::size_t gather_size(std::uint64_t cap) {
  return cap >= k_wide_buffer_cap ? k_wide_segment : k_segment_buffer;
}

std::uint64_t speed_of(std::uint64_t bytes, std::chrono::nanoseconds active) {
  const double seconds = std::chrono::duration<double>(active).count();
  if (!(seconds > 0))
    return 0;
  const double speed = static_cast<double>(bytes) / seconds;
  if (std::isnan(speed) || speed <= 0)
    return 0;
  if (speed >= 18446744073709551615.0)
    return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(speed);
}

bool too_slow(std::uint64_t speed, std::uint64_t best, std::uint64_t left) {
  if (speed >= (std::uint64_t{1} << 62) || speed * k_slow_factor >= best)
    return false;
  return static_cast<double>(left) / static_cast<double>(std::max<std::uint64_t>(speed, 1)) >
         k_slow_left_seconds;
}

Result<Bytes> read_exact_at(const PartFileHandle& file, std::uint64_t offset, std::uint64_t length) {
  Bytes bytes(length);
  std::uint64_t done = 0;
  while (done < length) {
    ssize_t n = ::pread(file.fd(), bytes.data() + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return std::unexpected(Error::from_errno("pread"));
    if (n == 0)
      return std::unexpected(Error("the file ended before the bytes to compare"));
    done += static_cast<std::uint64_t>(n);
  }
  return bytes;
}

Task<RangeOutcome> read_range(TransferContext& context, std::uint32_t number, BodySource& stream,
                              ByteRange range, std::uint64_t overlap, bool continuation) {
  JobShared& job = *context.shared;
  const clock::Clock& clock = *context.clock;
  const CancelToken cancel = context.workers_cancel;
  limiter::Limiter* shared_limiter = context.settings.shared_limiter.get();
  const std::uint64_t cap = buffer_cap(context.settings.connections);
  const std::size_t gather = gather_size(cap);
  const std::size_t room = gather + (k_segment_room - k_segment_buffer);
  connection_receiving(job, number);

  // Whether a buffer is written before the next piece is taken, rather than
  // behind the reading: a stream that fills ahead receives on meanwhile, and
  // with several connections the others' reads go on while this one waits
  // for its write (the bytes wait in the socket), so the connection holds
  // one buffer instead of up to three. A lone connection on demand would stop
  // reading while it writes.
  const bool at_once = stream.fills_ahead() || context.settings.connections > 1;
  Bytes buffer;
  buffer.reserve(room);
  WriteBehind behind(context, number);
  std::uint64_t offset = range.start; // where the buffer's first byte goes
  std::uint64_t overlap_left = overlap;
  const clock::Instant started = clock.now();
  clock::Instant last_sample = started;
  clock::Instant last_flush = started;
  std::chrono::nanoseconds paused{0};
  std::uint64_t received = 0;
  bool ended = false;
  std::optional<EngineError> body_error;
  PacedPieces pieces(job.limiter, shared_limiter);

  auto active_time = [&](clock::Instant now) {
    auto active = (now - started) - paused;
    return active > std::chrono::nanoseconds::zero() ? std::chrono::nanoseconds(active)
                                                     : std::chrono::nanoseconds::zero();
  };

  for (;;) {
    bool slot_filled = false; // this piece reached the end of the slot
    auto piece = co_await pieces.next(stream, cancel);
    if (cancel.stopped())
      co_return co_await flush_and_end(context, behind, offset, buffer, number, EngineError::Cancelled{});
    if (!piece) {
      ended = true;
      body_error = std::move(piece).error();
    } else if (!*piece) {
      ended = true;
    } else {
      Bytes bytes = std::move(**piece);
      std::size_t skip = 0;
      if (overlap_left > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), overlap_left));
        auto compared =
            std::make_shared<const Bytes>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        auto same = co_await check_overlap(context.part_file, range.start - overlap_left, compared, n);
        if (!same)
          co_return std::unexpected(std::move(same).error());
        overlap_left -= n;
        skip = n;
        if (skip == bytes.size())
          continue;
      }
      const std::uint64_t length = bytes.size() - skip;
      auto paced = co_await pass_limiters(job.limiter, shared_limiter, length, cancel);
      if (!paced)
        co_return co_await flush_and_end(context, behind, offset, buffer, number, std::move(paced).error());

      const bool run_on = continuation && context.ranges_verdict != 1;
      const Accepted accepted = accept_piece(job, number, offset + buffer.size(), length, run_on);
      if (!accepted.count) {
        // Another worker has the slot now: its bytes are not ours to write.
        refund_piece(context, length);
        job.buffered -= buffer.size();
        job.publish(Change::counters);
        buffer.clear();
        if (auto settled = co_await behind.settle(); !settled)
          co_return std::unexpected(std::move(settled).error());
        co_return RangeComplete{false, 0};
      }
      const std::uint64_t count = *accepted.count;
      refund_piece(context, length - count);
      if (count > 0 && received == 0)
        note_working_host(context);
      if (!buffer.empty() && buffer.size() + count > buffer.capacity()) {
        // The piece does not fit the buffer's room: grown, the buffer would
        // take twice that room until it is written. It goes to the disk
        // first instead, and the piece starts the next one. Neither this
        // write nor the one in flight can end the slot: the piece's accepted
        // bytes follow them inside it.
        const clock::Instant before = clock.now();
        auto written = co_await write_midway(context, behind, offset, buffer, number, at_once);
        if (!written)
          co_return std::unexpected(std::move(written).error());
        last_flush = clock.now();
        paused += last_flush - before;
      }
      if (buffer.empty() && skip == 0 && count == bytes.size() && bytes.capacity() >= room) {
        buffer = std::move(bytes); // taken over whole, not copied
      } else {
        if (buffer.capacity() == 0)
          buffer.reserve(std::max<std::size_t>(room, count));
        append_bytes(buffer, std::span<const std::uint8_t>(bytes).subspan(skip, count));
      }
      job.buffered += count;
      job.publish(Change::counters);
      received += count;

      const clock::Instant now = clock.now();
      if (now - last_sample >= k_speed_sample) {
        last_sample = now;
        const auto active = active_time(now);
        const std::uint64_t speed = speed_of(received, active);
        connection_speed(job, number, speed);
        if (received >= k_best_speed_after && active > std::chrono::nanoseconds::zero())
          raise_best_speed(job, speed);
        if (slow_rule_applies(context, active) &&
            too_slow(speed, job.best_speed, left_in_slot(job, number, offset + buffer.size())))
          co_return co_await flush_and_end(context, behind, offset, buffer, number,
                                           EngineError::SlowConnection{});
      }

      slot_filled = accepted.finished;
      bool write_now = true;
      if (!accepted.finished && buffer.size() < cap &&
          (job.saving || (buffer.size() < gather && now - last_flush < k_buffer_age)))
        write_now = false;
      if (!write_now)
        continue;
    }

    const clock::Instant before = clock.now();
    auto settled = co_await behind.settle();
    if (!settled)
      co_return std::unexpected(std::move(settled).error());
    std::optional<Flushed> flushed = *settled;
    if (flushed && flushed->finished) {
      // A guard: the written bytes already end the slot (a split never cuts
      // at or below the cursor, so this does not happen today); whatever is
      // buffered after that end is not ours.
      job.buffered -= buffer.size();
      buffer.clear();
    } else if (!ended && !slot_filled && !at_once) {
      // The middle of the range: the buffer goes to the disk behind the
      // reading.
      behind.start(offset, buffer);
      last_flush = clock.now();
      paused += last_flush - before;
      continue;
    } else {
      auto last = co_await flush_buffer(context, offset, buffer, number);
      if (!last)
        co_return std::unexpected(std::move(last).error());
      flushed = *last;
    }
    last_flush = clock.now();
    paused += last_flush - before;
    if (!flushed->finished) {
      if (!ended)
        continue;
      if (body_error)
        co_return std::unexpected(std::move(*body_error));
      co_return std::unexpected(EngineError::ShortBody{});
    }
    if (received >= k_best_speed_after) {
      const auto active = active_time(last_flush);
      if (active > std::chrono::nanoseconds::zero())
        raise_best_speed(job, speed_of(received, active));
    }
    // An error after the last needed byte does not matter; the unread rest
    // of an answer whose range was cut short by a split costs its connection.
    if (!body_error && (offset >= range.end || stream.finishes_early()) &&
        (!ended || stream.finishes_early()))
      co_await stream.finish(cancel);
    co_return RangeComplete{true, flushed->mark};
  }
}

} // namespace tov::download
