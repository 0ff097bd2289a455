/*
 * Makes two P-256 key pairs, signs a CA certificate with its own key and then a server certificate
 * with the CA's, and writes both certificates and the server key into a folder. The CA has to be
 * complete before the server certificate is made, which takes its issuer name and key identifier
 * from it. The CA's private key is not written, so nothing more can be signed with it once the
 * call returns.
 */
#pragma once
// A throw-away certificate authority for TLS tests: a CA and a server
// certificate for 127.0.0.1 and localhost signed by it, written as PEM files,
// with the CA also given as DER bytes (the form added roots take).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace tov::test {

struct TestCertificates {
  std::filesystem::path ca_pem;
  std::filesystem::path server_cert;
  std::filesystem::path server_key;
  std::vector<std::uint8_t> ca_der;
  // Stays false when a key could not be made, a file not written or the CA not encoded; the paths
  // are filled in even then, so look here first.
  bool ok = false;
};

namespace detail {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

inline Key make_key() {
  return Key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
}

inline bool add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // Gives "hash" and "keyid" their source: the first is computed from the public key of `cert`,
  // the second copied from the key identifier of `issuer`.
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (!extension)
    return false;
  bool ok = X509_add_ext(cert, extension, -1) == 1;
  // X509_add_ext stores a copy, so this one is freed whether or not the call worked.
  X509_EXTENSION_free(extension);
  return ok;
}

inline Cert make_cert(EVP_PKEY* key, const char* name, X509* issuer, EVP_PKEY* issuer_key, long serial,
                      bool is_ca) {
  Cert cert(X509_new(), &X509_free);
  // Versions count from zero: 2 means X.509 v3, the one that carries extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Starts an hour in the past, so that a clock slightly behind still finds it valid.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* subject = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name), -1,
                             -1, 0);
  // Without an issuer the certificate names itself, so the subject must be filled in before this
  // copy.
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : subject);
  X509* signer = issuer ? issuer : cert.get();
  if (is_ca) {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    add_extension(cert.get(), signer, NID_authority_key_identifier, "keyid");
  }
  // The signature covers all that is set above, so it comes last.
  X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256());
  return cert;
}

template <class Write> inline bool write_pem(const std::filesystem::path& path, Write write) {
  FILE* file = std::fopen(path.c_str(), "w");
  if (!file)
    return false;
  bool ok = write(file) == 1;
  std::fclose(file);
  return ok;
}

} // namespace detail

inline TestCertificates make_test_certificates(const std::filesystem::path& folder, const char* ca_name) {
  TestCertificates out;
  out.ca_pem = folder / "ca.pem";
  out.server_cert = folder / "server.pem";
  out.server_key = folder / "server.key";
  auto ca_key = detail::make_key();
  auto server_key = detail::make_key();
  if (!ca_key || !server_key)
    return out;
  auto ca = detail::make_cert(ca_key.get(), ca_name, nullptr, nullptr, 1, true);
  auto server = detail::make_cert(server_key.get(), "127.0.0.1", ca.get(), ca_key.get(), 2, false);
  bool ok = detail::write_pem(out.ca_pem, [&](FILE* f) { return PEM_write_X509(f, ca.get()); }) &&
            detail::write_pem(out.server_cert, [&](FILE* f) { return PEM_write_X509(f, server.get()); }) &&
            detail::write_pem(out.server_key, [&](FILE* f) {
              return PEM_write_PrivateKey(f, server_key.get(), nullptr, nullptr, 0, nullptr, nullptr);
            });
  // The first call only measures. The second writes and moves `cursor` past the end, hence a
  // pointer apart from the vector's own.
  int length = i2d_X509(ca.get(), nullptr);
  if (length > 0) {
    out.ca_der.resize(static_cast<std::size_t>(length));
    auto* cursor = reinterpret_cast<unsigned char*>(out.ca_der.data());
    i2d_X509(ca.get(), &cursor);
  }
  out.ok = ok && length > 0;
  return out;
}

} // namespace tov::test
