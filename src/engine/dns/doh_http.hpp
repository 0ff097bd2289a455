#pragma once
// Private to engine/dns: only its own files include this header.
// DNS over HTTPS through the engine's HTTP client on a runtime's multi: each
// request goes to the request's address only (the resolver is pinned to it),
// never through a proxy, with redirects refused, the certificate checked
// against the system's roots plus the added ones, and the socket tied to the
// binding's adapter.

#include <memory>

#include "engine/dns/dns_transport.hpp"
#include "engine/http/curlmulti.hpp"

namespace tov::dns {

// Requests are awaited from tasks of the runtime `multi` belongs to.
std::shared_ptr<const DohClient> http_doh_client(std::shared_ptr<http::CurlMulti> multi);

} // namespace tov::dns
