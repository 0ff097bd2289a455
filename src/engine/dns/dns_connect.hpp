#pragma once
// TCP connections of name resolution, all through the adapter binding: to DNS
// servers (over TCP, TLS or HTTPS) and the resolver's reachability probes.
//
// Threads: awaited from tasks of a Runtime; the token may be stopped from any
// thread, and a stopped connect closes its socket at once.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <chrono>
#include <expected>
#include <optional>
#include <string>

#include <boost/asio/ip/tcp.hpp>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "engine/dns/dns.hpp"
#include "engine/dns/dns_binding.hpp"

namespace tov::dns {

struct ConnectError {
  enum class Kind {
    adapter,   // the binding forbids it (`adapter` says why)
    timed_out, // "TCP connect timed out"
    system,    // the system's own error
    cancelled,
  };
  Kind kind = Kind::system;
  std::string text;
  AdapterFailure adapter;
  int code = 0; // for `system`: the errno value
};

// The time-out of a DNS connection when its caller gives none.
inline constexpr std::chrono::seconds k_dns_connect_timeout{10};

// Connects to `server` through `binding`, with no time limit of its own. The
// socket is not inherited by child processes.
Task<std::expected<boost::asio::ip::tcp::socket, ConnectError>>
connect_bound(BindingRef binding, SocketAddress server, CancelToken token);

// A connection for DNS over TCP, TLS or HTTPS: connect_bound within `timeout`
// (10 s when none), then Nagle's algorithm switched off.
Task<std::expected<boost::asio::ip::tcp::socket, ConnectError>>
connect_with_timeout(BindingRef binding, std::optional<std::chrono::milliseconds> timeout,
                     SocketAddress server, CancelToken token);

// Whether a TCP connection to `address` opens through `binding`; it is closed
// at once. Failures are not told apart.
Task<bool> probe_address(BindingRef binding, SocketAddress address, CancelToken token);

} // namespace tov::dns
