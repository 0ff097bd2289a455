/*
 * Downloads one document into memory under a size limit and a deadline. fetch_bounded checks the
 * address, sends the request and collects the body chunk by chunk; fetch_document runs it against
 * the clock and turns the outcome of the wait into the same failure type. Every failure is
 * returned as a FetchFailure whose kind callers branch on.
 */
#include "app/core/rss/fetch.hpp"

#include <memory>

#include "app/core/app/errors.hpp"
#include "base/url.hpp"
#include "base/wait.hpp"
#include "engine/download/job_client.hpp"
#include "engine/net/server.hpp"
#include "engine/net/server_client.hpp"

namespace tov::rss {
namespace {

std::unexpected<FetchFailure> failed(std::string text) {
  return std::unexpected(FetchFailure{FetchFailure::Kind::failed, std::move(text)});
}

// The parameters are taken by value so that they live in the coroutine's frame across each
// co_await.
Task<std::expected<FetchedDocument, FetchFailure>> fetch_bounded(std::string address,
                                                                 download::EngineSettings settings,
                                                                 std::uint64_t limit, CancelToken token) {
  auto parsed = url::Url::parse(address);
  if (!parsed)
    co_return std::unexpected(FetchFailure{FetchFailure::Kind::address, parsed.error().message()});
  if (parsed->scheme() != "http" && parsed->scheme() != "https")
    co_return std::unexpected(FetchFailure{FetchFailure::Kind::address, "not an http or https address"});
  auto client = download::job_client(settings, *parsed, std::make_shared<server::RedirectSet>(),
                                     std::make_shared<server::ServerCell>());
  if (!client)
    co_return failed(errors::user_message(client.error()));
  http::Request request(*parsed);
  auto sent = co_await client->send(std::move(request), token);
  if (!sent)
    co_return failed(sent.error().message());
  http::Response response = std::move(*sent);
  // Everything outside 200 to 299 fails, including a redirect status if one gets this far.
  if (response.status() < 200 || response.status() > 299)
    co_return failed(
        errors::user_message(download::EngineError::Status{static_cast<std::uint16_t>(response.status())}));
  // Refuses an announced oversize before any of the body is read. The hint is only a lower bound,
  // so the loop below still has to count.
  if (response.size_hint().lower > limit)
    co_return std::unexpected(FetchFailure{FetchFailure::Kind::too_large, {}});
  FetchedDocument document;
  document.content_type = std::string(response.headers().get("content-type").value_or(""));
  std::string& body = document.body;
  while (true) {
    auto chunk = co_await response.next_chunk(token);
    if (!chunk)
      co_return failed(chunk.error().message());
    // A chunk result that holds nothing marks the end of the body; only then is the document
    // handed out. An error midway drops what was collected.
    if (!*chunk)
      co_return document;
    // body never exceeds limit, so the subtraction cannot wrap, whereas adding the sizes could.
    // With a limit of 10 and 8 bytes held, a chunk of 2 fits exactly and one of 3 is too large.
    if ((*chunk)->size() > limit - body.size())
      // Dropping the answer takes the transfer off the wire.
      co_return std::unexpected(FetchFailure{FetchFailure::Kind::too_large, {}});
    body.append(reinterpret_cast<const char*>((*chunk)->data()), (*chunk)->size());
  }
}

} // namespace

Task<std::expected<FetchedDocument, FetchFailure>>
fetch_document(std::string address, download::EngineSettings settings, std::uint64_t limit,
               std::chrono::steady_clock::duration deadline, CancelToken token) {
  // The fetch has a token of its own, which the deadline stops.
  CancelToken fetch_token = token.child();
  Task<std::expected<FetchedDocument, FetchFailure>> fetch =
      fetch_bounded(std::move(address), std::move(settings), limit, fetch_token);
  // Only fetch_token is stopped here and not token, which belongs to the caller.
  auto stop_fetch = [fetch_token] { fetch_token.stop(); };
  // The result has two layers: the outer one says whether the wait completed, the inner one is
  // fetch_bounded's own document or failure, which is passed on unchanged.
  auto result = co_await with_timeout(std::move(fetch), deadline, token, std::move(stop_fetch));
  if (result)
    co_return std::move(*result);
  if (result.error().kind() == WaitErrorKind::timed_out)
    co_return std::unexpected(FetchFailure{FetchFailure::Kind::timed_out, {}});
  co_return failed(std::string(result.error().message()));
}

} // namespace tov::rss
