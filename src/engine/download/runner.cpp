/*
 * Runs one transfer as two cooperating parts on a single strand: a set of worker tasks that fetch
 * ranges, and a saver task that records progress. run_transfer saves the state, spawns the saver,
 * awaits run_workers, then stops and awaits the saver before it touches the shared save state
 * again. run_workers is an event loop over the task set, woken by a finished worker, a ranges
 * verdict or a failed saver. Two tokens link the parts in opposite directions: one ends the saver,
 * the other lets a saver error end the workers.
 */
#include "engine/download/runner.hpp"

#include <cstdlib>
#include <string>
#include <system_error>

#include <boost/asio/this_coro.hpp>

#include "base/log.hpp"
#include "base/spawn_on.hpp"
#include "engine/core/hosts.hpp"
#include "engine/download/job_shared.hpp"
#include "engine/download/planner.hpp"
#include "engine/download/range_source.hpp"
#include "engine/download/saver.hpp"

namespace tov::download {

// The flag is set before the listener runs, so a runner woken by it finds the verdict. Without a
// listener the flag simply waits for take_ranges_verdict.
void TransferContext::notify_ranges_verdict() {
  verdict_pending_ = true;
  if (verdict_listener_)
    verdict_listener_();
}

bool TransferContext::take_ranges_verdict() {
  return std::exchange(verdict_pending_, false);
}

// An empty function unregisters the listener. A verdict that is already pending is not replayed to
// a new one, so the caller has to check take_ranges_verdict itself before it waits.
void TransferContext::listen_ranges_verdict(std::function<void()> listener) {
  verdict_listener_ = std::move(listener);
}

std::string TransferContext::server_host() {
  return source->server_host(final_request_copy());
}

// An error outside this list ends only its own worker; run_workers remembers it and lets the
// others carry on.
bool is_fatal_worker_error(const EngineError& error) {
  using E = EngineError;
  return error.is<E::FileChanged>() || error.is<E::NoRanges>() || error.is<E::BadState>() ||
         error.is<E::Io>() || error.is<E::NoSpace>() || error.is<E::DiskFull>() ||
         error.is<E::TooBigForDrive>() || error.is<E::Cancelled>() || error.is<E::Adapter>() ||
         error.is<E::InUse>() || error.is<E::InUseElsewhere>() || error.is<E::InTheWay>() ||
         error.is<E::DestinationUnavailable>() || error.is<E::DriveGone>() || error.is<E::PathTooLong>() ||
         error.is<E::ChecksumMismatch>() || error.is<E::NoCertificates>();
}

namespace {

// The worker's context lives in this frame for the worker's whole run.
Task<WorkerResult> run_worker(Worker worker, WorkerContext context) {
  co_return co_await worker(context);
}

void start_worker(TaskSet<WorkerResult>& tasks, const Worker& worker,
                  const std::shared_ptr<TransferContext>& context, std::uint32_t number,
                  std::shared_ptr<http::Response> open_answer = nullptr) {
  tasks.spawn(run_worker(worker, WorkerContext{context, number, std::move(open_answer)}));
}

bool transfer_complete(JobShared& shared) {
  return planner::complete(running_planner(shared));
}

// An internal fault of a worker task is no download failure of its own; it
// still ends the transfer, as a clear error rather than a crash.
EngineError worker_fault(const WaitError& error) {
  if (error.kind() == WaitErrorKind::cancelled)
    return EngineError::Cancelled{};
  return EngineError::io(Error("worker panicked: " + error.detail()));
}

struct SaverShare {
  state::ResumeState last;
  SaveClock clock;
};

// Stopping `failed` is what wakes run_workers, which holds the same token as its `abort`. The
// error itself travels back through the join handle.
Task<std::expected<void, EngineError>> saver_task(std::chrono::nanoseconds interval, CancelToken stop,
                                                  std::shared_ptr<TransferContext> context,
                                                  std::shared_ptr<SaverShare> share, CancelToken failed) {
  auto result = co_await save_loop(interval, stop, *context, share->last, share->clock);
  if (!result)
    failed.stop();
  co_return result;
}

} // namespace

// Results and wake-ups are both discarded; only an empty set ends the loop. On return no worker of
// the set is still running, so the caller may save or report a final state.
Task<void> stop_workers(TransferContext& context, TaskSet<WorkerResult>& tasks) {
  context.workers_cancel.stop();
  for (;;) {
    auto next = co_await tasks.next();
    if (next.kind == TaskSet<WorkerResult>::Next::Kind::empty)
      co_return;
  }
}

Task<std::expected<void, EngineError>> run_workers(std::shared_ptr<http::Response> open_answer,
                                                   std::shared_ptr<TransferContext> context, Worker worker,
                                                   CancelToken abort) {
  using Kind = TaskSet<WorkerResult>::Next::Kind;
  JobShared& shared = *context->shared;
  // Dropping the set stops workers_cancel: the workers still running end.
  // They run on this task's strand, the job's.
  asio::any_io_executor strand = co_await asio::this_coro::executor;
  TaskSet<WorkerResult> tasks(*Runtime::current(), context->workers_cancel, strand);
  // The registration and `unlisten` are declared after `tasks` and so are destroyed before it:
  // neither callback can reach the waker of a set that is gone, on any return path.
  Registration on_abort = abort.on_stop(tasks.waker());
  context->listen_ranges_verdict(tasks.waker());
  struct Unlisten {
    TransferContext& context;
    ~Unlisten() { context.listen_ranges_verdict(nullptr); }
  } unlisten{*context};

  std::uint32_t started = 0;
  std::optional<EngineError> last_error;

  // The slot is claimed before any other worker starts, otherwise another could be given byte 0
  // while worker 0 is already reading it from the open answer.
  if (open_answer) {
    // Holds the first free slot (byte 0 of a new download) for worker 0.
    (void)planner::next_range(running_planner(shared), 0, std::nullopt, context->clock->now());
    start_worker(tasks, worker, context, started++, std::move(open_answer));
  }

  const std::string host = context->server_host();
  std::optional<std::uint32_t> learned;
  if (context->settings.host_limits && !host.empty())
    learned = hosts::known_limit(*context->settings.host_limits, host);
  const std::uint64_t total = running_planner(shared).total;
  hosts::WorkerPlan plan = hosts::plan_workers(host, context->settings.connections, learned, total);
  if (plan.log_line)
    log_line(shared, *plan.log_line);
  const std::uint32_t wanted = plan.wanted;

  // `started` counts every start, not the workers now running, and doubles as the next worker's
  // number. With 4 wanted and 1 started, a call with 4 adds numbers 1, 2 and 3.
  auto start_up_to = [&](std::uint32_t count) {
    while (started < count)
      start_worker(tasks, worker, context, started++);
  };
  start_up_to(context->one_until_verdict ? 1 : wanted);

  for (;;) {
    // Tested on each pass before waiting, because a wake-up carries no reason with it: the loop
    // must look at both the abort token and the verdict to learn why it woke.
    if (abort.stopped())
      co_return std::unexpected(EngineError::Cancelled{}); // the set's drop aborts the workers
    // Clearing one_until_verdict makes this a single step up to the full count; later verdicts do
    // not start more workers here.
    if (context->one_until_verdict && context->take_ranges_verdict()) {
      context->one_until_verdict = false;
      start_up_to(wanted);
    }
    auto next = co_await tasks.next();
    if (next.kind == Kind::woken)
      continue;

    if (next.kind == Kind::ended) {
      // Two results are nested: the outer one says whether the task itself ran to its end, the
      // inner one is what the worker returned.
      if (!*next.result) {
        EngineError fault = worker_fault(next.result->error());
        co_await stop_workers(*context, tasks);
        co_return std::unexpected(std::move(fault));
      }
      const WorkerResult& result = **next.result;
      if (!result) {
        if (is_fatal_worker_error(result.error())) {
          EngineError error = result.error();
          co_await stop_workers(*context, tasks);
          co_return std::unexpected(std::move(error));
        }
        // Kept rather than returned, since the remaining workers may still finish the download.
        last_error = result.error();
      }
    }

    // Checked ahead of `last_error`, so a transfer whose bytes are all there succeeds even if some
    // worker failed on the way.
    if (transfer_complete(shared)) {
      co_await stop_workers(*context, tasks);
      co_return std::expected<void, EngineError>{};
    }
    // From here on work is left. While other workers run they may take it, so a replacement is
    // started only once the set is empty and no worker has reported an error.
    if (tasks.size() > 0)
      continue;
    if (last_error)
      co_return std::unexpected(std::move(*last_error));
    start_worker(tasks, worker, context, started++);
  }
}

Task<std::expected<void, EngineError>> run_transfer(std::shared_ptr<http::Response> open_answer,
                                                    state::ResumeState state,
                                                    std::shared_ptr<TransferContext> context, Worker worker) {
  // Must come before `state` is moved into the share below, as the path is derived from its
  // `dest`.
  if (!context->state_file)
    context->state_file = std::make_shared<StateFile>(state::state_path(state.dest), std::nullopt,
                                                      disk_calls_of(context->settings));
  auto share =
      std::make_shared<SaverShare>(SaverShare{std::move(state), SaveClock{0, context->clock->now(), {}}});

  // Forced, so a state file that cannot be written ends the transfer before any worker starts.
  auto first = co_await save_state(*context, share->last, share->clock, true);
  if (!first)
    co_return std::unexpected(std::move(first).error());

  CancelToken stop;
  CancelToken saver_failed;
  // The saver shares this task's strand, the job's.
  asio::any_io_executor strand = co_await asio::this_coro::executor;
  JoinHandle<std::expected<void, EngineError>> saver =
      spawn_on(*Runtime::current(), strand,
               saver_task(context->settings.save_check_interval, stop, context, share, saver_failed));

  std::expected<void, EngineError> outcome =
      co_await run_workers(std::move(open_answer), context, worker, saver_failed);
  // The saver finishes a save it has begun, so it has to be awaited: afterwards this task alone
  // uses `share`, and the last save cannot overlap another.
  stop.stop();
  auto saved = co_await saver.wait();
  // The workers then ended with a mere Cancelled, or finished just before the abort was seen; the
  // saver's own error takes its place.
  if (saver_failed.stopped() && saved && !*saved)
    outcome = std::unexpected(saved->error());
  else if (!saved)
    // The saver task itself ended abnormally: the state file may lag.
    outcome = std::unexpected(EngineError::io(Error("state writer panicked: " + saved.error().detail())));

  // Returns ahead of the last save, which would write the removed file again.
  if (!outcome && outcome.error().is<EngineError::NoRanges>()) {
    auto remove = [file = context->state_file] { file->remove(); };
    co_await run_blocking(std::move(remove));
    co_return outcome;
  }
  // Runs after a failed outcome too, so that a resume finds the progress made. If this save fails,
  // its error replaces the outcome.
  auto last = co_await save_state(*context, share->last, share->clock, true);
  if (!last)
    co_return std::unexpected(std::move(last).error());
  co_return outcome;
}

} // namespace tov::download
