/*
 * Builds OpenSSL client contexts that demand a verified server certificate, and ties single
 * sessions to the name or address they must match. TlsConfig::create fills a context step by step
 * and returns the config as const, so set-up is over before it is shared. prepare_session then
 * adds the checks of one connection and has to run before its handshake. Failures travel as
 * TlsSetupError, whose message falls back to a fixed text for most kinds when there is no detail.
 */
#include "engine/dns/dns_tls.hpp"

#include <exception>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "engine/dns/dns.hpp"

namespace tov::dns {

namespace {

// The error of `kind` with the newest OpenSSL error of this thread (its code
// and text), and the queue cleared.
std::unexpected<TlsSetupError> openssl_failure(TlsSetupError::Kind kind) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  // A step can fail without OpenSSL queueing an error; the empty detail then lets message() pick
  // its fallback.
  if (code == 0)
    return std::unexpected(TlsSetupError{kind, 0, {}});
  char buffer[256];
  ERR_error_string_n(code, buffer, sizeof buffer);
  return std::unexpected(TlsSetupError{kind, code, buffer});
}

std::string or_else(const std::string& detail, std::string_view fallback) {
  return detail.empty() ? std::string(fallback) : detail;
}

struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};

} // namespace

std::string TlsSetupError::message() const {
  switch (kind) {
  case Kind::library:
    return "TLS could not be set up: " + detail;
  case Kind::protocols:
    return or_else(detail, "TLS 1.2 and 1.3 could not be chosen");
  case Kind::unreadable_root:
    return "an added root certificate could not be read: " + or_else(detail, "not DER");
  case Kind::untrusted_root:
    return "an added root certificate could not be trusted: " + or_else(detail, "refused");
  case Kind::no_server_name:
    return "no server name to check the certificate against";
  case Kind::server_address:
    return or_else(detail, "the server's address could not be set");
  case Kind::server_name:
    return or_else(detail, "the server's name could not be set");
  }
  return detail;
}

net::NetCause TlsSetupError::cause() const {
  return {net::NetCause::Origin::tls, static_cast<std::int64_t>(code), message()};
}

std::expected<std::shared_ptr<const TlsConfig>, TlsSetupError>
TlsConfig::create(const std::vector<Certificate>& added_roots) {
  // The constructor is private, so std::make_shared cannot reach it.
  std::shared_ptr<TlsConfig> config(new TlsConfig());
  try {
    config->context_ = std::make_unique<boost::asio::ssl::context>(boost::asio::ssl::context::tls_client);
  } catch (const std::exception& e) {
    return std::unexpected(TlsSetupError{TlsSetupError::Kind::library, 0, e.what()});
  }
  SSL_CTX* context = config->context_->native_handle();
  if (SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(context, TLS1_3_VERSION) != 1)
    return openssl_failure(TlsSetupError::Kind::protocols);
  // Without this a client handshake would go on even when the certificate could not be verified.
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  // A system without a certificate folder still works with added roots.
  SSL_CTX_set_default_verify_paths(context);
  // Loading the default paths may leave errors queued, which a later openssl_failure could report
  // as its own.
  ERR_clear_error();

  X509_STORE* store = SSL_CTX_get_cert_store(context);
  for (const Certificate& der : added_roots) {
    const unsigned char* cursor = der.data();
    std::unique_ptr<X509, X509Free> certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
    // d2i_X509 moves the cursor past what it parsed, so it must end exactly at the last byte. A
    // good certificate with one extra byte is refused too; with no OpenSSL error queued, its text
    // ends in "not DER".
    if (!certificate || cursor != der.data() + der.size())
      return openssl_failure(TlsSetupError::Kind::unreadable_root);
    // The store takes its own reference, so the unique_ptr still has to release this one.
    if (X509_STORE_add_cert(store, certificate.get()) != 1) {
      // The same root given twice is no failure.
      unsigned long code = ERR_peek_last_error();
      if (ERR_GET_REASON(code) != X509_R_CERT_ALREADY_IN_HASH_TABLE)
        return openssl_failure(TlsSetupError::Kind::untrusted_root);
      ERR_clear_error();
    }
  }
  config->added_roots_ = added_roots;
  return std::shared_ptr<const TlsConfig>(std::move(config));
}

std::expected<void, TlsSetupError> TlsConfig::prepare_session(SSL* session, std::string_view server_name) {
  std::string name(server_name);
  if (name.empty())
    return std::unexpected(TlsSetupError{TlsSetupError::Kind::no_server_name, 0, {}});
  X509_VERIFY_PARAM* param = SSL_get0_param(session);
  // An address is compared with the certificate's IP entries and is not sent as SNI, which carries
  // host names only.
  if (auto ip = parse_ip(name)) {
    if (X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str()) != 1)
      return openssl_failure(TlsSetupError::Kind::server_address);
  } else {
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (X509_VERIFY_PARAM_set1_host(param, name.c_str(), name.size()) != 1 ||
        SSL_set_tlsext_host_name(session, name.c_str()) != 1)
      return openssl_failure(TlsSetupError::Kind::server_name);
  }
  SSL_set_verify(session, SSL_VERIFY_PEER, nullptr);
  return {};
}

std::expected<std::shared_ptr<const TlsConfig>, TlsSetupError>
tls_client_config(const std::vector<Certificate>& added_roots) {
  if (!added_roots.empty())
    return TlsConfig::create(added_roots);
  // Setting up a TLS context costs milliseconds of CPU; the common one, with
  // the system's roots only, is made once and shared.
  static const auto shared = TlsConfig::create({});
  // The language runs the static's initialiser once even when first callers race; each caller gets
  // a copy of the shared_ptr to the same configuration.
  return shared;
}

} // namespace tov::dns
