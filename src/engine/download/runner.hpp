#pragma once
// Private to engine/download: only its own files include this header.
// The transfer runner: a download over byte ranges is fetched by several
// connection workers at once. The runner saves the resume state before the
// first byte, keeps the state saver running beside the workers, starts
// workers within the connection limits (one until the server has shown that
// ranges work, when asked), starts another when all have ended with work
// left, stops them all on a fatal error or once every byte is on disk, and
// saves the state a last time.
//
// Threads: run_transfer runs in the job's task; the workers and the state
// saver are tasks on the same strand (the one run_transfer runs on), so the
// TransferContext, like the job's planner and state, has that strand as its
// one owner and no lock; only their disk work leaves it, for the blocking
// pool.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "base/semaphore.hpp"
#include "base/task_set.hpp"
#include "base/url.hpp"
#include "engine/core/clock.hpp"
#include "engine/core/engine_error.hpp"
#include "engine/download/engine_settings.hpp"
#include "engine/download/job_shared.hpp"
#include "engine/download/part_file.hpp"
#include "engine/download/state.hpp"
#include "engine/download/state_file.hpp"
#include "engine/http/http.hpp"

namespace tov::download {

class RangeSource;

// The request the workers send: the headers carried to the final address,
// the address after redirects, the request body when the final address still
// takes the job's post, and a generation counted up each time a worker moves
// the download to a new address.
struct FinalRequest {
  http::HeaderMap headers;
  url::Url address;
  std::shared_ptr<const http::Bytes> body;
  std::uint64_t generation = 0;
};

// Writes the resume state file; the saver's seam to StateFile::save.
using StateWriter = std::function<std::expected<void, i18n::IoError>(const state::ResumeState&, StateFile&)>;

// What the runner, its workers and its state saver share. Built by the
// download path before run_transfer; lives until the last worker drops it.
struct TransferContext {
  TransferContext(EngineSettings settings_, std::shared_ptr<PartFileHandle> part_file_,
                  std::shared_ptr<JobShared> shared_, CancelToken workers_cancel_, std::uint64_t size_,
                  FinalRequest final_request_)
      : settings(std::move(settings_)), part_file(std::move(part_file_)), shared(std::move(shared_)),
        workers_cancel(std::move(workers_cancel_)), size(size_), final_request(std::move(final_request_)) {}
  TransferContext(const TransferContext&) = delete;
  TransferContext& operator=(const TransferContext&) = delete;

  EngineSettings settings;
  // Where the ranges come from (HTTP or FTP); set before the workers start.
  std::shared_ptr<RangeSource> source;
  std::shared_ptr<PartFileHandle> part_file;
  // The job's state file; run_transfer makes one for the state's target
  // when the download path has not. A resume sets it from the absolute path
  // it was given: a relative `dest` is kept as stored, while the file lies
  // beside the target wherever the resume runs from.
  std::shared_ptr<StateFile> state_file;
  std::shared_ptr<JobShared> shared;
  // A child of the job's token: the job's stop reaches the workers through
  // it, and the runner stops it alone to end them.
  CancelToken workers_cancel;
  std::uint64_t size = 0;

  state::Validators validators;
  FinalRequest final_request;

  // 0 not known, 1 ranges work, 2 the server ignores ranges.
  std::uint8_t ranges_verdict = 0;
  // Start one connection only until a worker has seen a partial answer.
  bool one_until_verdict = false;
  bool ranges_advertised = false;
  bool target_is_web_page = false;

  // One worker at a time asks the job's own address where it leads now; the
  // instant is when the last such re-check found no change. Only the holder
  // of a `recheck` permit touches `last_recheck`.
  AsyncSemaphore recheck{1};
  std::optional<clock::Instant> last_recheck;

  // The saver's clock and state writer; tests hand in their own.
  const clock::Clock* clock = &clock::steady();
  StateWriter write_state = [](const state::ResumeState& state, StateFile& file) { return file.save(state); };

  // A worker saw a partial-content answer: ranges work. Kept when nobody
  // listens yet.
  void notify_ranges_verdict();
  // Whether a notification came since the last call (used up).
  bool take_ranges_verdict();
  // Called at each later notification; the runner wakes on it.
  void listen_ranges_verdict(std::function<void()> listener);

  // A worker keeps its own copy across its waits: another may move the
  // download meanwhile.
  FinalRequest final_request_copy() const { return final_request; }

  // The source's host for the current final request.
  std::string server_host();

private:
  bool verdict_pending_ = false;
  std::function<void()> verdict_listener_;
};

using WorkerResult = std::expected<void, EngineError>;

// What one connection worker is started with. It lives in the worker task's
// frame for the whole run, so a worker may keep references into it.
struct WorkerContext {
  std::shared_ptr<TransferContext> transfer;
  std::uint32_t number = 0; // from 0, never reused within a transfer
  // An answer already received for the download's address whose body is not
  // read yet: worker 0 reads on from byte 0.
  std::shared_ptr<http::Response> open_answer;
};

// A connection worker: fetches ranges from the planner until none is left,
// watching `transfer->workers_cancel`.
using Worker = std::function<Task<WorkerResult>(WorkerContext&)>;

// Whether a worker's error ends the whole transfer (the others are stopped).
bool is_fatal_worker_error(const EngineError& error);

// Saves the state, runs the workers beside the state saver, saves the state
// again; success means the part file is complete. A NoRanges outcome deletes
// the state file instead of saving it (the download path goes on without).
Task<std::expected<void, EngineError>> run_transfer(std::shared_ptr<http::Response> open_answer,
                                                    state::ResumeState state,
                                                    std::shared_ptr<TransferContext> context, Worker worker);

// The workers' part of run_transfer. `abort` ends it at once (the state
// saver failed): the worker tasks are aborted, not awaited.
Task<std::expected<void, EngineError>> run_workers(std::shared_ptr<http::Response> open_answer,
                                                   std::shared_ptr<TransferContext> context, Worker worker,
                                                   CancelToken abort);

// Stops the workers and waits until every task of the set has ended,
// dropping their results.
Task<void> stop_workers(TransferContext& context, TaskSet<WorkerResult>& tasks);

} // namespace tov::download
