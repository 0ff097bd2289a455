#pragma once
// Private to engine/download: only its own files include this header.
// The first request of an HTTP download, with its retries: it goes through
// site resolution (landing pages, Drive links) and is asked again after a
// transient failure, as often as the settings allow, with the engine's
// waits between tries. A stop ends it at once with Cancelled.
//
// Threads: runs in the job's task, on its strand, which owns connection
// entry 0 it updates.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <chrono>
#include <expected>
#include <memory>
#include <string>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "base/url.hpp"
#include "engine/core/engine_error.hpp"
#include "engine/download/engine_settings.hpp"
#include "engine/download/job.hpp"
#include "engine/download/site.hpp"
#include "engine/http/http.hpp"

namespace tov::download {

// What the first request asks.
struct RequestTemplate {
  url::Url address;
  http::HeaderMap headers; // the job's extra headers; none for an unlocked link
  std::shared_ptr<const http::Bytes> body;
};

struct FirstAnswer {
  SiteAnswer site;                     // the answer, body unread, and the headers carried to it
  std::chrono::nanoseconds latency{0}; // from sending the first request of the try to the answer
};

// The job's extra request headers in the client's form, in order. (The
// client refuses a name or value that is no valid field when it sends.)
http::HeaderMap request_headers(const HeaderMap& job_headers);

// The settings' request body in the client's form; null without one.
std::shared_ptr<const http::Bytes> request_body(const EngineSettings& settings);

// One try: site resolution for the request, timed from sending it.
Task<std::expected<FirstAnswer, EngineError>> ask_once(const http::Client& client,
                                                       const RequestTemplate& request,
                                                       const EngineSettings& settings, CancelToken cancel);

// Before the `attempt`-th retry (counted from 1) after `error`: when the
// error passes and the settings allow that many retries, logs
// "Connection 1: {error}; retrying", marks connection 0 retrying and waits
// the retry delay, then gives true; false when the error is final;
// Cancelled when the job stops during the wait.
Task<std::expected<bool, EngineError>> before_retry(const EngineSettings& settings,
                                                    std::shared_ptr<JobShared> shared, std::uint32_t attempt,
                                                    EngineError error, CancelToken cancel);

Task<std::expected<FirstAnswer, EngineError>>
first_request(const http::Client& client, const RequestTemplate& request, const EngineSettings& settings,
              std::shared_ptr<JobShared> shared, CancelToken cancel);

} // namespace tov::download
