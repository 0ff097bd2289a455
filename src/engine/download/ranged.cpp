/*
 * Carries a download over byte ranges from a prepared Start to the finished file. run_ranged takes
 * the Start apart: the planner goes to the job's shared state, the saved state to run_transfer and
 * other fields to the TransferContext. These hand-overs are moves, so their order matters and what
 * is needed later is copied out first. A fresh download whose ranges fail takes the one-stream
 * path, and both paths meet in finish_download.
 */
#include "engine/download/ranged.hpp"

#include "base/co_try.hpp"
#include "engine/download/download_answer.hpp"
#include "engine/download/job_shared.hpp"
#include "engine/download/resume_checks.hpp"
#include "engine/download/target_naming.hpp"
#include "engine/download/verifier.hpp"
#include "engine/download/writer.hpp"

namespace tov::download {

namespace {

// Must not read start.planner, which run_ranged has already moved out; the state is still whole
// here and is moved only after this returns.
std::shared_ptr<TransferContext> make_context(const Start& start, std::shared_ptr<RangeSource> source,
                                              FinalRequest request, const PartFile& part,
                                              const RangedJob& job) {
  const bool posts = request.body != nullptr;
  auto context = std::make_shared<TransferContext>(job.settings, part.file, job.shared, job.cancel.child(),
                                                   start.state.size, std::move(request));
  context->source = std::move(source);
  context->state_file = part.state_file;
  context->validators = start.validators;
  context->ranges_verdict = start.ranges_verdict;
  context->ranges_advertised = start.ranges_advertised;
  // A post may not be asked for a range before the server has shown that
  // ranges work: one connection until then.
  context->one_until_verdict = posts && !start.answered_partial;
  context->target_is_web_page =
      looks_like_web_page(part.target.filename().native(), start.state.content_type);
  return context;
}

// The server does not serve ranges after all: the planner goes, and the file
// is fetched again from byte 0 as one stream.
Task<std::expected<std::uint64_t, EngineError>> fall_back_to_one_stream(const TransferContext& context,
                                                                        const FinalRequest& request,
                                                                        const PartFile& part,
                                                                        const RangedJob& job) {
  job.shared->plan().reset();
  set_resumable(*job.shared, k_not_resumable);
  CO_TRY_ASSIGN(auto whole, co_await context.source->open_whole(context, request, job.cancel));
  // The count of bytes written goes back to run_ranged, which finishes the file with it instead of
  // the size the transfer started from.
  co_return co_await write_body(std::move(whole), part.file, job.shared, job.cancel,
                                job.settings.shared_limiter);
}

} // namespace

std::chrono::nanoseconds take_over_time(std::chrono::nanoseconds latency) {
  // A latency of 35 ms gives 70 ms; one of 8 ms gives 16 ms, which is under the floor, so the
  // result is 20 ms.
  const std::chrono::nanoseconds twice = 2 * latency;
  return twice > k_least_take_over ? twice : std::chrono::nanoseconds(k_least_take_over);
}

Start Start::fresh(state::ResumeState state, std::uint64_t min_split, std::chrono::nanoseconds take_over) {
  planner::Planner planner = planner::new_planner(state.size, min_split);
  planner.slow_after = take_over;
  state::Validators validators = state.validators;
  return Start{.kind = Kind::fresh,
               .state = std::move(state),
               .planner = std::move(planner),
               .validators = std::move(validators),
               .ranges_verdict = 0,
               .answered_partial = false,
               .ranges_advertised = true,
               .open_answer = nullptr};
}

std::expected<Start, EngineError> Start::resumed(state::ResumeState stored,
                                                 const std::filesystem::path& state_path,
                                                 const EngineSettings& settings) {
  auto planned = resume_planner(stored, state_path, settings.min_split);
  if (!planned)
    return std::unexpected(std::move(planned).error());
  // A copy, so that dropping the date changes only what the workers ask with, while the state
  // itself keeps it.
  state::Validators validators = stored.validators;
  if (settings.ignore_mtime)
    validators.last_modified.reset();
  // Verdict 1 keeps read_range from running on into the slots after its own, and the kind makes
  // run_ranged report NoRanges as an error rather than fetch the file whole.
  return Start{.kind = Kind::resumed,
               .state = std::move(stored),
               .planner = std::move(*planned),
               .validators = std::move(validators),
               .ranges_verdict = 1,
               .answered_partial = false,
               .ranges_advertised = true,
               .open_answer = nullptr};
}

Task<JobOutcome> finish_download(PartFile& part, std::uint64_t size, const RangedJob& job) {
  // Comes first: a failed check returns while part still holds its file and before finish_file
  // runs.
  CO_TRY(co_await verify_download(part.target, job.checksum, job.shared));
  // The closure owns its file handle and names because it runs on the blocking pool. Only calls is
  // a reference, so job must live until the co_await below is done. It is mutable so that the
  // handle can be moved on.
  auto finish = [shared = job.shared, file = std::move(part.file), state = part.state_file,
                 target = part.target, size, time = job.file_time,
                 names = target_naming(job.settings.context), &calls = disk_calls_of(job.settings).files,
                 replaces = job.settings.replaces]() mutable {
    return finish_file(*shared, std::move(file), *state, target, size, time, names, calls, replaces);
  };
  co_return co_await run_blocking(std::move(finish));
}

Task<JobOutcome> run_ranged(Start start, std::shared_ptr<RangeSource> source, FinalRequest request,
                            PartFile& part, RangedJob job) {
  job.shared->plan() = std::move(start.planner);
  // The context takes the request itself; this copy is kept for the one-stream fallback.
  const FinalRequest first_request = request;
  std::shared_ptr<TransferContext> context = make_context(start, source, std::move(request), part, job);
  std::uint64_t size = start.state.size;
  auto transferred =
      co_await run_transfer(std::move(start.open_answer), std::move(start.state), context, job.worker);
  // Called on success and failure alike, and before the fallback opens its own stream from the
  // same source.
  source->workers_ended();
  if (!transferred) {
    // A stored download was seen to serve ranges: it never starts over.
    if (!transferred.error().is<EngineError::NoRanges>() || start.kind == Start::Kind::resumed)
      co_return std::unexpected(std::move(transferred).error());
    // The state file went with the ranges: what follows cannot be resumed.
    CO_TRY_ASSIGN(auto written, co_await fall_back_to_one_stream(*context, first_request, part, job));
    size = written;
  }
  // The finishing needs the part file's only holder.
  context.reset();
  co_return co_await finish_download(part, size, job);
}

} // namespace tov::download
