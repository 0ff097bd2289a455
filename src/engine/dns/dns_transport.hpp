#pragma once
// Private to engine/dns: only its own files include this header.
// Sending DNS queries to one name server and reading its answers: plain DNS
// over TCP (each message behind a 2-byte length), DNS over TLS (the same
// inside TLS, the certificate checked against the server's name) and DNS over
// HTTPS (RFC 8484: one POST of the message per query). Never UDP.
//
// Threads: awaited from tasks of a Runtime; a stopped token closes the
// connection at once.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "engine/dns/dns.hpp"
#include "engine/dns/dns_binding.hpp"
#include "engine/dns/dns_tls.hpp"
#include "engine/dns/dns_wire.hpp"

namespace tov::dns {

using Bytes = std::vector<std::uint8_t>;

enum class Transport { Tcp, Tls, Https };

// One server of a resolver.
struct NameServer {
  SocketAddress address; // where to connect
  Transport transport = Transport::Tcp;
  std::string server_name;    // TLS: the certificate's name; HTTPS: the URL's host
  std::string path;           // HTTPS: the URL's path
  bool trust_negative = true; // a "no such name" answer is final

  friend bool operator==(const NameServer&, const NameServer&) = default;
};

// One DNS-over-HTTPS request.
struct DohRequest {
  std::string host; // for the request's authority, SNI and the certificate check
  SocketAddress address;
  std::string path;
  Bytes message;
  std::shared_ptr<const TlsConfig> tls;
  BindingRef binding;
  std::chrono::milliseconds timeout{0};
};

// Sends DNS messages over HTTPS.
// NOTE: a seam. http_doh_client (engine/doh_http.hpp) serves it on the
// multi of the program's engine context.
class DohClient {
public:
  virtual ~DohClient() = default;
  // POSTs the message as "application/dns-message" and gives the answer's
  // body, or why there is none ("cancelled" after a stop).
  virtual Task<std::expected<Bytes, std::string>> post(DohRequest request, CancelToken token) const = 0;
};

struct ExchangeError {
  std::string text;
  bool cancelled = false;
};

// What every exchange with a resolver's servers shares.
struct ExchangeContext {
  std::shared_ptr<const TlsConfig> tls;
  BindingRef binding;
  std::shared_ptr<const DohClient> doh;
  std::chrono::milliseconds timeout{4000}; // one exchange, connecting included
};

// Sends every query to `server` (over one connection for TCP and TLS) and
// gives the answers' bytes in the order of the queries. Answers are matched
// to queries by id; the bytes are not otherwise checked here.
Task<std::expected<std::vector<Bytes>, ExchangeError>>
exchange(NameServer server, std::vector<wire::Query> queries, ExchangeContext context, CancelToken token);

} // namespace tov::dns
