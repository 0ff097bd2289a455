#pragma once
// Private to engine/download: only its own files include this header.
// Site resolution: sends a download's request and walks the steps a site
// puts between a link and its file (Drive viewers and warning pages,
// refreshing landing pages, cookie reloads, redirects between Drive hosts)
// until an answer carrying the file, or a definite refusal, comes back. The
// body of the answer it gives is never read here.
//
// Threads: runs inside the caller's task; holds no lock across a wait.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <chrono>
#include <expected>
#include <memory>
#include <string_view>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "base/url.hpp"
#include "engine/core/engine_error.hpp"
#include "engine/http/http.hpp"

namespace tov::download {

struct SiteAnswer {
  http::Response answer;
  // The request headers as carried to the answering address (cookies added,
  // credentials dropped where the origin changed).
  http::HeaderMap headers;
  // From sending the last request to its answer's head.
  std::chrono::nanoseconds elapsed{0};
};

Task<std::expected<SiteAnswer, EngineError>>
resolve_site(const http::Client& client, url::Url address, http::HeaderMap headers,
             std::string_view user_agent, std::shared_ptr<const http::Bytes> body, CancelToken cancel);

} // namespace tov::download
