#include "engine/dns/dns_tls.hpp"

#include <exception>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "engine/dns/dns.hpp"

namespace tov::dns {

namespace {

// The text of the newest OpenSSL error of this thread, and the queue cleared.
std::string openssl_text(std::string_view fallback) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0)
    return std::string(fallback);
  char buffer[256];
  ERR_error_string_n(code, buffer, sizeof buffer);
  return buffer;
}

struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};

} // namespace

std::expected<std::shared_ptr<const TlsConfig>, std::string>
TlsConfig::create(const std::vector<Certificate>& added_roots) {
  std::shared_ptr<TlsConfig> config(new TlsConfig());
  try {
    config->context_ = std::make_unique<boost::asio::ssl::context>(boost::asio::ssl::context::tls_client);
  } catch (const std::exception& e) {
    return std::unexpected(std::string("TLS could not be set up: ") + e.what());
  }
  SSL_CTX* context = config->context_->native_handle();
  if (SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(context, TLS1_3_VERSION) != 1)
    return std::unexpected(openssl_text("TLS 1.2 and 1.3 could not be chosen"));
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  // A system without a certificate folder still works with added roots.
  SSL_CTX_set_default_verify_paths(context);
  ERR_clear_error();

  X509_STORE* store = SSL_CTX_get_cert_store(context);
  for (const Certificate& der : added_roots) {
    const unsigned char* cursor = der.data();
    std::unique_ptr<X509, X509Free> certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
    if (!certificate || cursor != der.data() + der.size())
      return std::unexpected("an added root certificate could not be read: " + openssl_text("not DER"));
    if (X509_STORE_add_cert(store, certificate.get()) != 1) {
      // The same root given twice is no failure.
      unsigned long code = ERR_peek_last_error();
      if (ERR_GET_REASON(code) != X509_R_CERT_ALREADY_IN_HASH_TABLE)
        return std::unexpected("an added root certificate could not be trusted: " + openssl_text("refused"));
      ERR_clear_error();
    }
  }
  config->added_roots_ = added_roots;
  return std::shared_ptr<const TlsConfig>(std::move(config));
}

std::expected<void, std::string> TlsConfig::prepare_session(SSL* session, std::string_view server_name) {
  std::string name(server_name);
  if (name.empty())
    return std::unexpected(std::string("no server name to check the certificate against"));
  X509_VERIFY_PARAM* param = SSL_get0_param(session);
  if (auto ip = parse_ip(name)) {
    if (X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str()) != 1)
      return std::unexpected(openssl_text("the server's address could not be set"));
  } else {
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (X509_VERIFY_PARAM_set1_host(param, name.c_str(), name.size()) != 1 ||
        SSL_set_tlsext_host_name(session, name.c_str()) != 1)
      return std::unexpected(openssl_text("the server's name could not be set"));
  }
  SSL_set_verify(session, SSL_VERIFY_PEER, nullptr);
  return {};
}

std::expected<std::shared_ptr<const TlsConfig>, std::string>
tls_client_config(const std::vector<Certificate>& added_roots) {
  if (!added_roots.empty())
    return TlsConfig::create(added_roots);
  // Setting up a TLS context costs milliseconds of CPU; the common one, with
  // the system's roots only, is made once and shared.
  static const auto shared = TlsConfig::create({});
  return shared;
}

} // namespace tov::dns
