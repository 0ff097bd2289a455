#pragma once
// The HTTP client: HTTP/1.1 and HTTP/2 over libcurl's multi interface on the
// runtime, TLS with the system's roots plus added ones, redirects followed by
// our own code under the client's rule, names resolved by a pluggable
// resolver, proxies and the adapter binding chosen by the network layer.
//
// An answer's body arrives as a stream of pieces (`Response::next_chunk`)
// with back-pressure: when the reader falls behind, the transfer pauses
// instead of piling bytes up in memory.
//
// Threads: a Client may be copied and used from any task of the runtime its
// multi belongs to, by several tasks at once; a Response belongs to one task
// at a time. Every wait takes a CancelToken; a stop ends it within a few
// milliseconds and takes the transfer off the wire. Clients and answers are
// dropped before their runtime stops (the tasks holding them end first).
// The hooks in ClientSettings (resolver aside) run on the multi's strand and
// must not block.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "base/url.hpp"
#include "engine/http/curlmulti.hpp"
#include "engine/http/headers.hpp"
#include "engine/http/http_error.hpp"
#include "engine/http/http_resolver.hpp"
#include "engine/http/redirect.hpp"
#include "engine/http/transfer.hpp"

namespace tov::http {

struct Credentials {
  std::string user;
  std::string password;
};

enum class ProxyKind { http, https, socks4, socks4a, socks5, socks5h };

// The proxy that carries a request; its port, when the address has none, is
// 1080 for SOCKS and the scheme's default for http and https.
struct ProxyRecord {
  url::Url url;
  ProxyKind kind = ProxyKind::http;
  std::optional<Credentials> credentials;
};

// The proxy for one target address (asked again for every redirect hop);
// none: straight to the server.
using ProxySelector = std::function<std::optional<ProxyRecord>(const url::Url& target)>;

// Called with every new socket before it connects (to bind it to the chosen
// adapter's address); an error refuses that connection, and an adapter's
// refusal travels on in the request's error.
using SocketHook =
    std::function<std::expected<void, SocketRefusal>(int fd, const asio::ip::tcp::endpoint& destination)>;

// Paces received bytes (a speed limiter): awaited with the size of every
// piece before the reader gets it, so a limited reader holds the transfer
// back through the pause. True to go on; false when `token` stopped it.
using Pacer = std::function<Task<bool>(std::size_t bytes, CancelToken token)>;

struct ClientSettings {
  std::string user_agent; // the default User-Agent; empty: none
  HeaderMap default_headers{{"Accept", "*/*"}};
  std::chrono::milliseconds connect_timeout{30'000};
  std::chrono::milliseconds read_timeout{30'000};           // longest wait for more data; 0: none
  std::optional<std::chrono::milliseconds> request_timeout; // the whole request, body included
  std::chrono::seconds idle_timeout{15};                    // idle connections are closed after this
  std::optional<std::uint32_t> idle_per_host;               // idle connections kept per host; none: no cap
  bool http2 = true;                                        // offered over TLS
  std::vector<Bytes> added_roots;                           // DER certificates trusted besides the system's
  std::optional<std::string> system_roots_file;             // none: libcurl's bundle
  RedirectRule redirect = limited_rule(20);                 // empty: redirects are handed back
  std::shared_ptr<Resolver> resolver;                       // none: the system's
  ProxySelector proxy;                                      // empty: no proxy
  SocketHook socket_hook;
  std::function<void(std::chrono::nanoseconds)> on_new_connection;
  // Body bytes held for a slow reader (see k_segment_buffer); a reader that
  // falls behind takes them as one piece, so this is also the size of the
  // pieces while it does. Each piece costs a pause of the transfer and a
  // few hand-overs between threads. Measured with 16 connections on a local
  // nginx (1 GiB, free and at 20 MB/s each, against 128 KiB): 192 KiB takes
  // 6-8% less CPU for 2-3 MiB more at the peak, 256 KiB 10-17% less CPU but
  // 6 MiB more, past what aria2c holds. Since a connection holds two pieces
  // (the reader writes one while the next fills), 128 KiB showed no lower
  // peak at 20 MB/s each and took about a tenth more CPU.
  std::size_t body_buffer_limit = 192 * 1024;
  std::size_t receive_buffer = 64 * 1024; // libcurl's read size
  Pacer pace;                             // empty: bytes are not paced
};

struct Request {
  explicit Request(url::Url address, std::string verb = "GET")
      : method(std::move(verb)), url(std::move(address)) {}

  std::string method;
  url::Url url;
  HeaderMap headers; // replace the client's defaults of the same name
  std::shared_ptr<const Bytes> body;
  std::optional<std::chrono::milliseconds> timeout; // the whole request; overrides the client's
};

class Response {
public:
  Response(Response&&) noexcept = default;
  Response& operator=(Response&&) noexcept = default;
  ~Response();

  int status() const { return head_.status; }
  HttpVersion version() const { return head_.version; }
  // The address that gave this answer (after the redirects followed).
  const url::Url& url() const { return url_; }
  const HeaderMap& headers() const { return head_.headers; }
  const std::optional<asio::ip::tcp::endpoint>& remote_address() const { return head_.remote; }
  SizeHint size_hint() const { return head_.size_hint; }

  // The next piece of the body (everything that has arrived, at least one
  // byte), or none at its end.
  Task<std::expected<std::optional<Bytes>, HttpError>> next_chunk(CancelToken token);
  // Reads the rest of the body and drops it, so that the connection can be
  // used again.
  Task<std::expected<void, HttpError>> read_to_end(CancelToken token);
  // The whole body; fails once it passes `limit` bytes.
  Task<std::expected<Bytes, HttpError>> bytes(CancelToken token, std::uint64_t limit);

  // The most body bytes held for the reader at once.
  std::size_t peak_buffered() const;

private:
  friend class Client;
  Response(std::shared_ptr<Transfer> transfer, ResponseHead head, url::Url url, Pacer pace)
      : transfer_(std::move(transfer)), head_(std::move(head)), url_(std::move(url)), pace_(std::move(pace)) {
  }

  std::shared_ptr<Transfer> transfer_;
  ResponseHead head_;
  url::Url url_;
  Pacer pace_;
};

namespace detail {
struct ClientState;
}

class Client {
public:
  // Fails when a setting cannot be used (a user agent that is no header value,
  // an added root that does not read, no trusted certificates at all).
  static std::expected<Client, HttpError> create(ClientSettings settings, std::shared_ptr<CurlMulti> multi);

  // Sends the request and follows redirects by the client's rule; gives the
  // answer once its head has arrived.
  Task<std::expected<Response, HttpError>> send(Request request, CancelToken token) const;

  const ClientSettings& settings() const;

private:
  explicit Client(std::shared_ptr<const detail::ClientState> state) : state_(std::move(state)) {}
  std::shared_ptr<const detail::ClientState> state_;
};

} // namespace tov::http
