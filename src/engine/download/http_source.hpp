#pragma once
// Private to engine/download: only its own files include this header.
// The HTTP source of a transfer over ranges: each range is a request with a
// Range header (If-Range the stored validator) through the job's client, and
// its answer is checked before a byte of it is taken. When the transfer goes
// to another address than the job's own, that address may be asked again
// where it leads now.
//
// Threads: see range_source.hpp; the client and the redirect set are safe to
// share, the rest is fixed at construction.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <memory>
#include <optional>

#include "engine/download/range_source.hpp"
#include "engine/http/http.hpp"
#include "engine/net/server_client.hpp"

namespace tov::download {

// The job's own address and request headers, kept while the transfer goes to
// another, final address so that a worker can ask where it leads now.
struct RequestedAddress {
  url::Url address;
  http::HeaderMap headers;
};

class HttpSource final : public RangeSource {
public:
  // `redirected`: the addresses the client reached through redirects that
  // dropped the post (may be null). `requested`: present when the transfer
  // goes to another address than the job's own.
  HttpSource(http::Client client, std::shared_ptr<server::RedirectSet> redirected,
             std::optional<RequestedAddress> requested)
      : client_(std::move(client)), redirected_(std::move(redirected)), requested_(std::move(requested)) {}

  Task<OpenedRange> open_range(TransferContext& context, const FinalRequest& request, std::uint64_t first,
                               std::uint64_t end) override;
  // A plain request for the whole file: a 200 answer, or its status.
  Task<OpenedRange> open_whole(const TransferContext& context, const FinalRequest& request,
                               CancelToken cancel) override;
  std::string server_host(const FinalRequest& request) const override;
  bool may_recheck() const override { return requested_.has_value(); }
  Task<std::optional<MovedRequest>> locate(TransferContext& context) override;

private:
  http::Client client_;
  std::shared_ptr<server::RedirectSet> redirected_;
  std::optional<RequestedAddress> requested_;
};

} // namespace tov::download
