/*
 * Sends one request and returns the answer with the headers used and the time until it came.
 */
#include "engine/site.hpp"

#include "engine/download_request.hpp"
#include "engine/http_failure.hpp"

namespace tov::download {

// Until the landing-page walk lands: one request, the client's own redirects.
Task<std::expected<SiteAnswer, EngineError>>
resolve_site(const http::Client& client, url::Url address, http::HeaderMap headers,
             std::string_view user_agent, std::shared_ptr<const http::Bytes> body, CancelToken cancel) {
  // The headers are passed without a move, because the result takes them over at the end.
  http::Request request = build_request(address, std::move(body), headers, user_agent);
  const auto sent = std::chrono::steady_clock::now();
  auto answer = co_await client.send(std::move(request), cancel);
  if (!answer)
    co_return std::unexpected(classify_http_error(answer.error()));
  const auto elapsed = std::chrono::steady_clock::now() - sent;
  co_return SiteAnswer{std::move(*answer), std::move(headers), elapsed};
}

} // namespace tov::download
