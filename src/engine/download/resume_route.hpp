#pragma once
// Private to engine/download: only its own files include this header.
// Where a resumed download fetches from: the address the range probe reaches
// now, or the stored final address when there is nothing to ask or the probe
// gives nothing; the headers and the request body for that address.
//
// Threads: resume_route runs in the job's task and takes no lock of the job;
// the redirected-address set locks itself for each look-up.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <memory>
#include <optional>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "base/url.hpp"
#include "engine/download/engine_settings.hpp"
#include "engine/download/http_source.hpp"
#include "engine/download/job.hpp"
#include "engine/download/runner.hpp"
#include "engine/download/state.hpp"
#include "engine/download/worker_body.hpp"
#include "engine/http/http.hpp"
#include "engine/net/server_client.hpp"

namespace tov::download {

struct ResumeRoute {
  url::Url address; // the current address
  // The job's own address and headers, when the current address is another.
  std::optional<RequestedAddress> requested;
  http::HeaderMap headers; // for requests to the current address
  std::shared_ptr<const http::Bytes> body;
  bool get_only = false; // a redirect turned the job's post into a plain GET
};

// Headers of the HTTP client as the job keeps them.
HeaderMap job_headers(const http::HeaderMap& headers);

// What the stored download and the caller give the route.
struct RouteQuery {
  const EngineSettings& settings;
  const state::ResumeState& stored;
  url::Url asked;     // the stored address, with the caller's sign-in
  url::Url final_url; // the stored final address, with the caller's sign-in
  const HeaderMap& extra_headers;
  const http::Client& client;
  const std::shared_ptr<server::RedirectSet>& redirected;
  CancelToken cancel;
};

// Asks the range probe only when the stored address led elsewhere or a
// debrid account may hand out a fresh link; never fails.
Task<ResumeRoute> resume_route(RouteQuery query);

} // namespace tov::download
