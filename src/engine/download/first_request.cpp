/*
 * Sends a download's first request and repeats it until it is answered, fails for good or is
 * stopped. first_request drives the loop: ask_once makes one try, and before_retry judges its
 * error, reports it and waits. The job's shared state is touched only between tries, in
 * before_retry.
 */
#include "engine/download/first_request.hpp"

#include <fmt/format.h>

#include "base/wait.hpp"
#include "engine/download/connection_entry.hpp"
#include "engine/download/job_shared.hpp"
#include "engine/download/retry.hpp"

namespace tov::download {

// Appending rather than setting keeps repeated names as separate fields.
http::HeaderMap request_headers(const HeaderMap& job_headers) {
  http::HeaderMap headers;
  for (const auto& [name, value] : job_headers)
    headers.append(name, value);
  return headers;
}

// A body that is present but empty still gives a non-null pointer, and build_request makes a POST
// of any non-null body.
std::shared_ptr<const http::Bytes> request_body(const EngineSettings& settings) {
  if (!settings.body)
    return nullptr;
  const auto* first = reinterpret_cast<const std::uint8_t*>(settings.body->data());
  return std::make_shared<const http::Bytes>(first, first + settings.body->size());
}

Task<std::expected<FirstAnswer, EngineError>> ask_once(const http::Client& client,
                                                       const RequestTemplate& request,
                                                       const EngineSettings& settings, CancelToken cancel) {
  // Taken before site resolution, so the latency covers everything resolve_site does to reach the
  // answer. The steady clock keeps changes of the system time out of it.
  const auto sent = std::chrono::steady_clock::now();
  auto answer = co_await resolve_site(client, request.address, request.headers, settings.user_agent,
                                      request.body, cancel);
  // Checked before the answer is looked at: once the job is stopped, even a good answer is
  // discarded, and a failure is reported as Cancelled.
  if (cancel.stopped())
    co_return std::unexpected(EngineError::Cancelled{});
  if (!answer)
    co_return std::unexpected(std::move(answer).error());
  co_return FirstAnswer{std::move(*answer), std::chrono::steady_clock::now() - sent};
}

Task<std::expected<bool, EngineError>> before_retry(const EngineSettings& settings,
                                                    std::shared_ptr<JobShared> shared, std::uint32_t attempt,
                                                    EngineError error, CancelToken cancel) {
  // `attempt` is the number of the try that just failed. With 5 retries, failures 1 to 5 may be
  // repeated and the 6th is final, so six tries at most; with 0 the first failure is final.
  if (!is_transient(error) || attempt > settings.retries)
    co_return false;
  log_line(*shared, fmt::format("Connection 1: {}; retrying", error.message()));
  // Entries count from 0 while the log counts from 1, so entry 0 is "Connection 1". Both are
  // updated before the wait, so the retry shows while it lasts.
  connection_retrying(*shared, 0, error);
  // Without a delay the next try follows at once.
  if (auto delay = retry_delay(settings, attempt, error)) {
    auto slept = co_await sleep(*delay, cancel);
    if (!slept)
      co_return std::unexpected(EngineError::Cancelled{});
  }
  co_return true;
}

Task<std::expected<FirstAnswer, EngineError>>
first_request(const http::Client& client, const RequestTemplate& request, const EngineSettings& settings,
              std::shared_ptr<JobShared> shared, CancelToken cancel) {
  for (std::uint32_t attempt = 1;; ++attempt) {
    auto answer = co_await ask_once(client, request, settings, cancel);
    if (answer)
      co_return std::move(*answer);
    EngineError error = std::move(answer).error();
    // `error` is passed as a copy because it is still needed below: a false answer returns this
    // original failure, while an error from before_retry, a stop during the wait, replaces it.
    auto again = co_await before_retry(settings, shared, attempt, error, cancel);
    if (!again)
      co_return std::unexpected(std::move(again).error());
    if (!*again)
      co_return std::unexpected(std::move(error));
  }
}

} // namespace tov::download
