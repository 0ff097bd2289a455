#pragma once
// The HTTP client's error: the stage a request failed in (what the engine's
// retry rule asks about), whether it ran out of time, and a chain of causes
// from the outermost (our own words) to the innermost (the library's or the
// system's detail).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <curl/curl.h>

#include "base/error.hpp"
#include "engine/core/adapter_error.hpp"
#include "engine/core/net_cause.hpp"

namespace tov::http {

enum class HttpErrorKind {
  builder,            // the client or the request could not be built (address, header, setting)
  connect,            // no connection: name lookup, TCP, proxy or TLS handshake
  certificate,        // no connection: the server's certificate was refused (untrusted, wrong name, expired)
  send,               // failed while sending the request or waiting for the answer's head
  receive,            // failed while reading the answer's body
  decode,             // the body could not be decoded
  protocol,           // the answer broke HTTP's rules (a NUL in its head, an invalid Content-Length,
                      // a header line over libcurl's limit)
  redirect,           // a redirect was refused (a bad target, a rule's refusal)
  too_many_redirects, // the hop limit was reached
  cancelled,          // the caller's token stopped the request
};
std::string_view sentence(HttpErrorKind kind);

// The hop limit's refusal.
inline constexpr std::string_view k_too_many_redirects = "too many redirects";
// A header line longer than libcurl takes (CURL_MAX_HTTP_HEADER), which
// libcurl reports as running out of memory.
inline constexpr std::string_view k_header_line_too_long = "the server sent a header line longer than 100 KB";
// The cause a client build fails with when nothing could check a server.
inline constexpr std::string_view k_no_trusted_certificates = net::k_no_roots_text;

// Why a socket hook refused a connection: its sentence, and the chosen
// network adapter's refusal when that is what it is.
struct SocketRefusal {
  SocketRefusal(Error why) : error(std::move(why)) {} // NOLINT: implicit, as any low-level error refuses
  SocketRefusal(Error why, net::AdapterError refusal) : error(std::move(why)), adapter(std::move(refusal)) {}
  Error error;
  std::optional<net::AdapterError> adapter;
  std::string message() const { return error.message(); }
};

class [[nodiscard]] HttpError {
public:
  HttpError(HttpErrorKind kind, std::vector<std::string> causes = {}, bool timed_out = false)
      : kind_(kind), causes_(std::move(causes)), timed_out_(timed_out) {}

  // A libcurl failure at `stage`: its code's text, then the detail libcurl
  // wrote into its error buffer (when it says more); the code is the cause.
  static HttpError from_curl(HttpErrorKind stage, CURLcode code, std::string_view detail);
  // The build's failure when this system has no trusted root certificate.
  static HttpError no_roots();

  HttpErrorKind kind() const { return kind_; }
  bool is_timeout() const { return timed_out_; }
  // No connection was made, for whatever reason (a refused certificate too).
  bool is_connect() const { return kind_ == HttpErrorKind::connect || kind_ == HttpErrorKind::certificate; }
  bool is_request() const { return kind_ == HttpErrorKind::send; }
  bool is_body() const { return kind_ == HttpErrorKind::receive; }
  bool is_decode() const { return kind_ == HttpErrorKind::decode; }
  bool is_redirect() const {
    return kind_ == HttpErrorKind::redirect || kind_ == HttpErrorKind::too_many_redirects;
  }
  bool is_builder() const { return kind_ == HttpErrorKind::builder; }
  bool is_cancelled() const { return kind_ == HttpErrorKind::cancelled; }

  // Causes, outermost first; may be empty.
  const std::vector<std::string>& causes() const { return causes_; }
  // Adds an outer cause (the context a lower error was met in).
  HttpError& wrap(std::string context);
  // What the failure came from, as a code: what decisions read.
  const net::NetCause& cause() const { return cause_; }
  HttpError& with_cause(net::NetCause cause) {
    cause_ = std::move(cause);
    return *this;
  }
  // The chosen network adapter's refusal the failure carries (a redirect to
  // where the adapter cannot go), so that whoever receives the error can
  // report it as the adapter's.
  const std::optional<net::AdapterError>& adapter() const { return adapter_; }
  HttpError& with_adapter(net::AdapterError refusal) {
    adapter_ = std::move(refusal);
    return *this;
  }
  // The proxy that could not be reached ("http://host:port", never a
  // sign-in), when the failure is the proxy's rather than the server's.
  const std::optional<std::string>& proxy() const { return proxy_; }
  HttpError& with_proxy(std::string place) {
    proxy_ = std::move(place);
    return *this;
  }

  // The class text, then the innermost cause in parentheses when it says
  // something of its own, its addresses cut to their servers: "cannot
  // connect to the server (Connection refused)".
  std::string message() const;

  friend bool operator==(const HttpError&, const HttpError&) = default;

private:
  HttpErrorKind kind_;
  std::vector<std::string> causes_;
  bool timed_out_ = false;
  net::NetCause cause_; // its detail stays empty: the texts are `causes_`
  std::optional<net::AdapterError> adapter_;
  std::optional<std::string> proxy_;
};

} // namespace tov::http
