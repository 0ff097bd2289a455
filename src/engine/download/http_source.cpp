/*
 * Serves a transfer's ranges over HTTP. open_range asks for one span and hands out a body only
 * after the answer passed its check; open_whole asks for the file without a range. When the job's
 * own address led elsewhere, locate probes that address again and builds the request for where it
 * leads now. All of them send through the one client the source was given.
 */
#include "engine/download/http_source.hpp"

#include <fmt/format.h>

#include "base/co_try.hpp"
#include "engine/download/answer_body.hpp"
#include "engine/download/download_request.hpp"
#include "engine/download/first_steps.hpp"
#include "engine/download/http_failure.hpp"
#include "engine/download/range_probe.hpp"
#include "engine/download/site.hpp"
#include "engine/download/worker.hpp"
#include "engine/download/worker_body.hpp"
#include "engine/http/headers.hpp"

namespace tov::download {

Task<OpenedRange> HttpSource::open_range(TransferContext& context, const FinalRequest& request,
                                         std::uint64_t first, std::uint64_t end) {
  std::optional<std::string> if_range;
  {
    // A validator that is not a legal header value is left out, and the range is then asked
    // without If-Range. check_range_answer gets the same optional, so it knows what was really
    // sent.
    auto validator = context.validators.validator_for(request.address.host_str());
    if (validator && http::is_valid_header_value(*validator))
      if_range = std::move(validator);
  }
  http::Request ask =
      build_request(request.address, request.body, request.headers, context.settings.user_agent);
  // `end` is exclusive while the header names the last byte: first 0 and end 1000 give
  // "bytes=0-999". `end` must be greater than `first`, since with 0 the unsigned subtraction would
  // wrap.
  ask.headers.set("Range", fmt::format("bytes={}-{}", first, end - 1));
  if (if_range)
    ask.headers.set("If-Range", *if_range);
  auto sent = co_await client_.send(std::move(ask), context.workers_cancel);
  // Tested before the result, so stopped workers report Cancelled even when an answer arrived or
  // the send failed for another reason.
  if (context.workers_cancel.stopped())
    co_return std::unexpected(EngineError::Cancelled{});
  if (!sent)
    co_return std::unexpected(classify_http_error(sent.error()));
  auto answer = std::make_shared<http::Response>(std::move(*sent));
  auto checked = check_range_answer(context, *answer, first, end, if_range);
  if (!checked)
    co_return std::unexpected(std::move(checked).error());
  // A resumed job asks nothing before its workers do: the first range
  // answer tells who serves the file.
  if (std::shared_ptr<server::ServerCell> cell = context.shared ? context.shared->server_cell() : nullptr) {
    // Identifies the server only while its address is unknown, so later ranges do not repeat the
    // work.
    const std::optional<server::ServerReport> known = server::server_info(*cell);
    if (!known || !known->ip)
      identify_answer(*cell, *answer);
  }
  co_return std::make_unique<AnswerBody>(std::move(answer));
}

Task<OpenedRange> HttpSource::open_whole(const TransferContext& context, const FinalRequest& request,
                                         CancelToken cancel) {
  CO_TRY_ASSIGN(auto again, co_await resolve_site(client_, request.address, request.headers,
                                                  context.settings.user_agent, request.body, cancel));
  // Only 200 will do here: any other status, even another success such as 206, is returned as a
  // Status error.
  if (again.answer.status() != 200)
    co_return std::unexpected(EngineError::Status{static_cast<std::uint16_t>(again.answer.status())});
  auto answer = std::make_shared<http::Response>(std::move(again.answer));
  co_return std::make_unique<AnswerBody>(std::move(answer));
}

std::string HttpSource::server_host(const FinalRequest& request) const {
  return std::string(request.address.host_str().value_or(""));
}

Task<std::optional<MovedRequest>> HttpSource::locate(TransferContext& context) {
  // Without a separate requested address there is nothing to ask again.
  if (!requested_)
    co_return std::nullopt;
  ProbeRequest probe{.user_agent = context.settings.user_agent,
                     .body = context.settings.body,
                     .size = context.size,
                     .unlocker = context.settings.unlocker,
                     .client = client_,
                     .address = requested_->address,
                     .headers = requested_->headers,
                     .cancel = context.workers_cancel};
  std::optional<RangeProbeResult> found = co_await range_probe(std::move(probe));
  if (!found)
    co_return std::nullopt;
  // Looked up before the next line moves the address out of `found`. In the same way worker_body
  // is given the headers in `moved`, since those in `found` are gone by then.
  const bool without_body = redirected_ && redirected_->contains(found->address.serialize());
  MovedRequest moved{std::move(found->address), std::move(found->headers), nullptr};
  moved.body = worker_body(context.settings, without_body, moved.headers);
  co_return moved;
}

} // namespace tov::download
