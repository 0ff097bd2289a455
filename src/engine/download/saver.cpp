/*
 * Decides when a running transfer's resume state is written and carries the write out. save_loop
 * sleeps, then calls save_state, which snapshots the planner's segments and the request metadata
 * on the strand and asks save_due whether a full write is worth its cost. The blocking job works
 * on copies of the state, and `last` and `clock` carry the outcome from one step to the next.
 * Errors and exceptions in the job come back as values that end the loop.
 */
#include "engine/download/saver.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <shared_mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/wait.hpp"
#include "engine/core/disk.hpp"
#include "engine/download/job_shared.hpp"
#include "engine/download/planner.hpp"

namespace tov::download {

namespace {

struct Metadata {
  state::Validators validators;
  url::Url final_url;
  bool final_get = false;

  bool differs_from(const state::ResumeState& state) const {
    return validators != state.validators || final_url.serialize() != state.final_url.serialize() ||
           final_get != state.final_get;
  }
  void put_into(state::ResumeState& state) const {
    state.validators = validators;
    state.final_url = final_url;
    state.final_get = final_get;
  }
};

Metadata read_metadata(TransferContext& context) {
  const state::Validators& validators = context.validators;
  const FinalRequest& request = context.final_request;
  // True when the job was given a body but the final request no longer carries one.
  const bool final_get = context.settings.body.has_value() && !request.body;
  // The state keeps no sign-in; compare what the file would hold.
  return Metadata{validators, request.address.without_password(), final_get};
}

EngineError save_error(const StateFile& file, const i18n::IoError& error) {
  if (error.kind() == i18n::IoErrorKind::already_exists)
    return EngineError::InTheWay{file.path()};
  if (error.code() != 0)
    return disk::engine_io_error(Error::from_errno(error.code(), "save resume state"), file.path());
  return disk::engine_io_error(Error(error.message()));
}

// Counts the written part of each segment: start 100, cursor 150, end 300 adds 50.
std::uint64_t downloaded_in(const std::vector<state::SavedSegment>& segments) {
  std::uint64_t sum = 0;
  for (const auto& segment : segments)
    sum += segment.cursor - segment.start;
  return sum;
}

using Outcome = std::expected<void, EngineError>;

// A blocking job that threw is an internal fault: reported as a value so
// that the transfer ends cleanly.
template <class Fn> Outcome guarded(Fn& job) {
  try {
    return job();
  } catch (const std::exception& e) {
    return std::unexpected(EngineError::io(Error(std::string("state writer panicked: ") + e.what())));
  } catch (...) {
    return std::unexpected(EngineError::io(Error("state writer panicked")));
  }
}

} // namespace

// 160 MiB gives a step of 10 MiB; 8 MiB is raised to 1 MiB, and 2 GiB is held to 64 MiB.
std::uint64_t save_step(std::uint64_t size) {
  return std::clamp(size / 16, k_least_save_step, k_most_save_step);
}

bool save_due(const SaveClock& clock, clock::Instant now, std::uint64_t downloaded, std::uint64_t size) {
  // A `now` before the last save counts as no time passed instead of a negative span.
  const auto elapsed = now > clock.at ? now - clock.at : clock::Instant::duration::zero();
  using std::chrono::nanoseconds;
  // Saturating: a write that took very long must not wrap the wait around.
  const auto cap = std::chrono::duration_cast<nanoseconds>(k_save_cost_cap);
  // Comparing with cap / 9 avoids the overflowing product. A write of 2 s asks for 18 s of quiet,
  // one of 10 s for the full 60 s. This wait is tested first, so after a 5 s write even the 30 s
  // rule is held back until 45 s.
  nanoseconds wait = clock.took > cap / k_save_cost_factor ? cap : clock.took * k_save_cost_factor;
  wait = std::min(wait, cap);
  if (elapsed < wait)
    return false;
  if (elapsed >= k_save_every)
    return true;
  const std::uint64_t step = save_step(size);
  const std::uint64_t mark = clock.bytes > std::numeric_limits<std::uint64_t>::max() - step
                                 ? std::numeric_limits<std::uint64_t>::max()
                                 : clock.bytes + step;
  return downloaded >= mark;
}

Task<std::expected<void, EngineError>> save_state(TransferContext& context, state::ResumeState& last,
                                                  SaveClock& clock, bool forced) {
  JobShared& shared = *context.shared;
  std::shared_ptr<StateFile> file = context.state_file;
  std::vector<state::SavedSegment> segments = planner::to_segments(running_planner(shared));
  const Metadata metadata = read_metadata(context);
  const bool changed = metadata.differs_from(last);
  const std::uint64_t downloaded = downloaded_in(segments);
  const bool due = forced || save_due(clock, context.clock->now(), downloaded, context.size);

  if (!due) {
    if (!changed)
      co_return std::expected<void, EngineError>{};
    // `last` still holds the segments of the last full write, whose bytes were flushed then; the
    // newer positions must not go out without a flush. The clock is left alone, so this write does
    // not postpone the next full one.
    metadata.put_into(last);
    auto job = [copy = last, file, write = context.write_state]() -> Outcome {
      auto body = [&]() -> Outcome {
        auto written = write(copy, *file);
        if (!written)
          return std::unexpected(save_error(*file, written.error()));
        return {};
      };
      return guarded(body);
    };
    co_return co_await run_blocking(std::move(job));
  }

  // Nothing new to record, but the file may be missing, as on a new download's first save; then
  // the full write below goes ahead. When it is present, the zero cost put in the clock lifts the
  // quiet time before the next save.
  if (!changed && segments == last.segments) {
    auto look = [file] { return file->on_disk(); };
    const bool present = co_await run_blocking(std::move(look));
    if (present) {
      clock = SaveClock{downloaded, context.clock->now(), {}};
      co_return std::expected<void, EngineError>{};
    }
  }

  // Built beside `last`, which is replaced only after the write succeeds, so it keeps describing
  // the last full state on failure.
  state::ResumeState next = last;
  metadata.put_into(next);
  // Taken before the flush: every position written is on the disk by then.
  next.segments = std::move(segments);
  shared.saving = true;
  const clock::Instant began = context.clock->now();
  std::optional<SavePause> pause;
  // Forced saves skip the pause.
  if (!forced)
    pause = context.settings.save_pause;
  auto job = [next, file, pause, part = context.part_file, write = context.write_state]() -> Outcome {
    auto body = [&]() -> Outcome {
      if (pause && pause->lock) {
        // The lock is held exclusively for the whole sleep and released at the end of this block,
        // before the flush.
        std::unique_lock hold(*pause->lock);
        std::this_thread::sleep_for(pause->wait);
      }
      if (auto flushed = part->flush(); !flushed)
        return std::unexpected(disk::engine_io_error(std::move(flushed).error(), part->path()));
      auto written = write(next, *file);
      if (!written)
        return std::unexpected(save_error(*file, written.error()));
      return {};
    };
    return guarded(body);
  };
  auto written = co_await run_blocking(std::move(job));
  // Reached after a failed or throwing job as well, since `guarded` turns both into a value.
  shared.saving = false;
  if (!written)
    co_return std::unexpected(std::move(written).error());
  last = std::move(next);
  const clock::Instant now = context.clock->now();
  // The cost runs from before the job was queued, so the pause and any wait for a pool thread
  // count towards the next quiet time.
  clock = SaveClock{downloaded, now, std::chrono::duration_cast<std::chrono::nanoseconds>(now - began)};
  co_return std::expected<void, EngineError>{};
}

Task<std::expected<void, EngineError>> save_loop(std::chrono::nanoseconds interval, CancelToken stop,
                                                 TransferContext& context, state::ResumeState& last,
                                                 SaveClock& clock) {
  for (;;) {
    // Sleeping comes first, so the first check is one interval after the start. `stop` cuts only
    // the sleep short; save_state is not given the token.
    auto slept = co_await sleep(interval, stop);
    if (!slept || stop.stopped())
      co_return std::expected<void, EngineError>{};
    auto saved = co_await save_state(context, last, clock, false);
    if (!saved)
      co_return saved;
  }
}

} // namespace tov::download
