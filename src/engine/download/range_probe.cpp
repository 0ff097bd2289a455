#include "engine/download/range_probe.hpp"

#include "engine/download/download_answer.hpp"
#include "engine/download/site.hpp"

namespace tov::download {
namespace {

// A fresh direct address from the debrid account, or none (also when the
// unlocker fails: the own address is probed then).
Task<std::optional<url::Url>> unlocked_address(AccountUnlocker& unlocker, const url::Url& address,
                                               CancelToken cancel) {
  UnlockLog discard = [](std::string) {};
  auto unlocked = co_await unlocker.unlock(address, std::move(discard), cancel);
  if (!unlocked || !*unlocked)
    co_return std::nullopt;
  co_return std::move((*unlocked)->address);
}

std::shared_ptr<const http::Bytes> body_bytes(const std::optional<std::string>& body) {
  if (!body)
    return nullptr;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(body->data());
  return std::make_shared<const http::Bytes>(bytes, bytes + body->size());
}

} // namespace

Task<std::optional<RangeProbeResult>> range_probe(ProbeRequest request) {
  url::Url address = request.address;
  http::HeaderMap headers = request.headers;
  if (!request.body && request.unlocker) {
    auto direct = co_await unlocked_address(*request.unlocker, request.address, request.cancel);
    if (direct) {
      address = std::move(*direct);
      headers = {};
    }
  }
  if (request.cancel.stopped())
    co_return std::nullopt;
  headers.set("Range", "bytes=0-0");

  auto site = co_await resolve_site(request.client, std::move(address), std::move(headers),
                                    request.user_agent, body_bytes(request.body), request.cancel);
  if (!site)
    co_return std::nullopt;
  site->headers.remove("Range");
  if (site->answer.status() != 206)
    co_return std::nullopt;
  auto range = content_range(site->answer.headers());
  if (!range || range->total != request.size)
    co_return std::nullopt;
  // The answer goes unread: dropping it ends its transfer.
  co_return RangeProbeResult{site->answer.url(), std::move(site->headers)};
}

} // namespace tov::download
