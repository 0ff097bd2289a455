/*
 * Chooses the address a resumed download fetches from, then the headers and body that go with it.
 * The probe's answer replaces the stored final address when there is one, and the body is made
 * last because it depends on `get_only` and the headers.
 */
#include "engine/download/resume_route.hpp"

#include "engine/download/download_request.hpp"
#include "engine/download/first_request.hpp"
#include "engine/download/range_probe.hpp"

namespace tov::download {

HeaderMap job_headers(const http::HeaderMap& headers) {
  HeaderMap out;
  // Repeated names stay separate entries, in their order.
  for (const auto& field : headers)
    out.emplace_back(field.name, field.value);
  return out;
}

Task<ResumeRoute> resume_route(RouteQuery query) {
  const state::ResumeState& stored = query.stored;
  const http::HeaderMap extra = request_headers(query.extra_headers);

  std::optional<RangeProbeResult> probed;
  // If neither holds, no request is sent and the stored final address is used as it is.
  const bool may_have_moved =
      stored.url.serialize() != stored.final_url.serialize() || query.settings.unlocker != nullptr;
  if (may_have_moved) {
    ProbeRequest request{
        .user_agent = query.settings.user_agent,
        .body = query.settings.body,
        .size = stored.size,
        .unlocker = query.settings.unlocker,
        .client = query.client,
        .address = query.asked,
        .headers = extra,
        .cancel = query.cancel,
    };
    probed = co_await range_probe(std::move(request));
  }

  ResumeRoute route{.address = query.final_url,
                    .requested = std::nullopt,
                    .headers = {},
                    .body = nullptr,
                    .get_only = false};
  if (probed) {
    route.address = probed->address;
    route.get_only = host_in_set(*query.redirected, route.address.serialize());
    route.headers = std::move(probed->headers);
  } else {
    // Without a probe the stored flag is the only record that a redirect dropped the post.
    route.get_only = stored.final_get;
    route.headers = carry_headers(extra, query.asked, route.address);
  }
  // Left empty when the route still points at the job's own address.
  if (!state::same_address(route.address, stored.url))
    route.requested = RequestedAddress{query.asked, extra};
  route.body = worker_body(query.settings, route.get_only, route.headers);
  co_return route;
}

} // namespace tov::download
