// A connection worker asks the job's own address where it leads now, when
// the final address stopped giving the file.

#include <chrono>
#include <mutex>

#include <fmt/format.h>

#include "engine/download/range_source.hpp"
#include "engine/download/worker.hpp"

namespace tov::download {

namespace {

// A re-check that found no change is not repeated within this time.
constexpr std::chrono::seconds k_recheck_quiet{120};

} // namespace

Task<Recheck> recheck_address(TransferContext& context, const FinalRequest& request) {
  if (!context.source->may_recheck())
    co_return Recheck::unchanged;
  auto permit = co_await context.recheck.acquire(context.workers_cancel);
  if (!permit)
    co_return Recheck::cancelled;
  if (context.final_request_copy().generation != request.generation)
    co_return Recheck::moved; // another worker moved the download meanwhile
  const clock::Instant now = context.clock->now();
  if (context.last_recheck &&
      std::chrono::duration_cast<std::chrono::seconds>(now - *context.last_recheck) < k_recheck_quiet)
    co_return Recheck::unchanged;

  std::optional<MovedRequest> found = co_await context.source->locate(context);
  if (context.workers_cancel.stopped())
    co_return Recheck::cancelled;
  if (!found || found->address.serialize() == context.final_request_copy().address.serialize()) {
    context.last_recheck = context.clock->now();
    co_return Recheck::unchanged;
  }

  context.last_recheck.reset();
  log_line(*context.shared, fmt::format("The address stopped working; the original address now leads to {}",
                                        address_for_log(found->address)));
  {
    FinalRequest& final_request = context.final_request;
    final_request.headers = std::move(found->headers);
    final_request.body = std::move(found->body);
    final_request.address = std::move(found->address);
    ++final_request.generation;
  }
  co_return Recheck::moved;
}

} // namespace tov::download
