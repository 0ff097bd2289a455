#pragma once
// DNS over HTTPS through libcurl's easy interface, one blocking transfer per
// request on the runtime's blocking pool.
//
// NOTE: a stop-gap until the engine's HTTP client (libcurl multi on the
// runtime) is in the tree; then the DohClient seam is served by it and this
// file goes. A stop ends the caller's wait at once; the transfer itself sees
// it at libcurl's next progress call (within a second) and ends too.

#include <memory>

#include "engine/dns_transport.hpp"

namespace tov::dns {

// Requests go to the request's address only (the host is pinned to it), over
// HTTP/2 where the server offers it, never through a proxy, with the
// certificate checked against the system's roots plus the added ones, and
// the socket tied to the binding's adapter.
std::shared_ptr<const DohClient> curl_doh_client();

} // namespace tov::dns
