// A connection worker asks the job's own address where it leads now, when
// the final address stopped giving the file.

#include <chrono>
#include <mutex>

#include <fmt/format.h>

#include "engine/download/range_probe.hpp"
#include "engine/download/worker.hpp"
#include "engine/download/worker_body.hpp"

namespace tov::download {

namespace {

// A re-check that found no change is not repeated within this time.
constexpr std::chrono::seconds k_recheck_quiet{120};

} // namespace

Task<Recheck> recheck_address(TransferContext& context, const FinalRequest& request) {
  if (!context.requested || !context.client)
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

  ProbeRequest probe{.user_agent = context.settings.user_agent,
                     .body = context.settings.body,
                     .size = context.size,
                     .unlocker = context.settings.unlocker,
                     .client = *context.client,
                     .address = context.requested->address,
                     .headers = context.requested->headers,
                     .cancel = context.workers_cancel};
  std::optional<RangeProbeResult> found = co_await range_probe(std::move(probe));
  if (context.workers_cancel.stopped())
    co_return Recheck::cancelled;
  if (!found || found->address.serialize() == context.final_request_copy().address.serialize()) {
    context.last_recheck = context.clock->now();
    co_return Recheck::unchanged;
  }

  context.last_recheck.reset();
  log_line(*context.shared, fmt::format("The address stopped working; the original address now leads to {}",
                                        address_for_log(found->address)));
  const bool without_body = context.redirected && context.redirected->contains(found->address.serialize());
  http::HeaderMap headers = std::move(found->headers);
  std::shared_ptr<const http::Bytes> body = worker_body(context.settings, without_body, headers);
  {
    FinalRequest& final_request = context.final_request;
    final_request.headers = std::move(headers);
    final_request.body = std::move(body);
    final_request.address = std::move(found->address);
    ++final_request.generation;
  }
  co_return Recheck::moved;
}

} // namespace tov::download
