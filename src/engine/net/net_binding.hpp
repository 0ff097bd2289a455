#pragma once
// The user's adapter binding as the resolver and the HTTP client see it: the
// name-resolution seam (dns::Binding), the client's socket hook and the check
// of an address against the binding.
//
// Any thread: everything here copies the binding it is given (a connected
// adapter's record is shared, never changed).

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <expected>

#include <boost/asio/ip/tcp.hpp>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "base/url.hpp"
#include "engine/dns/dns_binding.hpp"
#include "engine/dns/dns_connect.hpp"
#include "engine/http/http.hpp"
#include "engine/net/net.hpp"

namespace tov::net {

// The binding as name resolution needs it: DNS servers, DNS-over-HTTPS
// services and the resolver's probes connect through it.
dns::BindingRef dns_binding(AdapterBinding binding);

// Ties each new socket of a client to the adapter before it connects; a
// destination the binding cannot reach is refused. Empty for no adapter.
http::SocketHook socket_hook(AdapterBinding binding);

// Whether `address` may be reached through the binding: an IP host must pass
// bind_for; a name (or no host) passes unless the adapter is missing (its
// addresses are filtered when they are looked up).
std::expected<void, AdapterError> check_binding(const AdapterBinding& binding, const url::Url& address);

// Opens one TCP connection to `address`, leaving through the binding (the
// socket bound to the adapter's address first; refused when the binding
// cannot reach it). Callers that hold several addresses try them in turn.
Task<std::expected<boost::asio::ip::tcp::socket, dns::ConnectError>>
connect_addresses(dns::SocketAddress address, dns::BindingRef binding, CancelToken token);

} // namespace tov::net
