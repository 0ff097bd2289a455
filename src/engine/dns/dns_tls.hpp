#pragma once
// The TLS client set-up for DNS over TLS and HTTPS (the FTP client uses it for
// FTPS too): TLS 1.2 and 1.3, no client certificate, server certificates
// checked against the system's trusted roots plus any added ones, and the
// server's name checked against its certificate on every connection.
//
// Threads: a TlsConfig is made once and then only read; new connections may
// be made from it on any thread.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>

#include "engine/core/net_cause.hpp"

namespace tov::dns {

// A DER-encoded X.509 certificate.
using Certificate = std::vector<std::uint8_t>;

// Why TLS could not be set up, for a client or for one connection. `code` is
// OpenSSL's error when it gave one; `detail` its text, or the library's.
struct TlsSetupError {
  enum class Kind {
    library,         // the TLS library refused to make a context
    protocols,       // TLS 1.2 and 1.3 could not be chosen
    unreadable_root, // an added root is not a DER certificate
    untrusted_root,  // an added root could not be added to the trusted ones
    no_server_name,  // a connection without a server name to check
    server_address,  // the server's address could not be set to be checked
    server_name,     // the server's name could not be set to be checked
  };
  Kind kind = Kind::library;
  unsigned long code = 0;
  std::string detail;

  // The English sentence: "an added root certificate could not be read: not DER".
  std::string message() const;
  // As a network failure's cause: OpenSSL's code, the sentence as its detail.
  net::NetCause cause() const;

  friend bool operator==(const TlsSetupError&, const TlsSetupError&) = default;
};

class TlsConfig {
public:
  // Fails with the reason when the TLS library cannot be set up or an added
  // root is not a certificate.
  static std::expected<std::shared_ptr<const TlsConfig>, TlsSetupError>
  create(const std::vector<Certificate>& added_roots);

  // For new streams. OpenSSL allows sessions to be made from one context on
  // several threads once the context is set up.
  boost::asio::ssl::context& context() const { return *context_; }
  const std::vector<Certificate>& added_roots() const { return added_roots_; }

  // Prepares a stream's session for `server_name`: sends it in the handshake
  // (host names only) and demands a certificate that matches it (a host name
  // or an IP address). Fails with the reason.
  template <class Stream>
  std::expected<void, TlsSetupError> prepare(boost::asio::ssl::stream<Stream>& stream,
                                             std::string_view server_name) const {
    return prepare_session(stream.native_handle(), server_name);
  }

private:
  TlsConfig() = default;
  static std::expected<void, TlsSetupError> prepare_session(SSL* session, std::string_view server_name);

  std::unique_ptr<boost::asio::ssl::context> context_;
  std::vector<Certificate> added_roots_;
};

// The configuration for DNS over TLS and HTTPS with `added_roots` trusted
// besides the system's roots. Costs milliseconds of CPU: tasks call it on the
// blocking pool. Without added roots every caller shares one.
std::expected<std::shared_ptr<const TlsConfig>, TlsSetupError>
tls_client_config(const std::vector<Certificate>& added_roots);

} // namespace tov::dns
