/*
 * Keeps a self-signed TLS server certificate in a folder and turns it into a ready TLS context
 * with a fingerprint. A stored pair is reused while its recorded end day is far enough off;
 * otherwise a new key and certificate are made and saved. Both ways end in the same loading step,
 * working on DER bytes, so a fresh pair is checked just like a stored one. Days are counted from
 * 1970-01-01 in UTC throughout.
 */
#include "remote/certificate.hpp"

#include <cerrno>
#include <chrono>
#include <optional>
#include <system_error>

#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include "base/utf8.hpp"
#include "i18n/save.hpp"
#include "platform/small_file.hpp"
#include "remote/hosts.hpp"

namespace tov::remote {
namespace {

constexpr std::uint64_t k_valid_days = 800;
constexpr std::int64_t k_renew_within = 31;
constexpr std::int64_t k_seconds_per_day = 86'400;
// The certificate, its key and its record are a few kilobytes each.
constexpr std::uint64_t k_max_certificate_file = 1 << 20;

// The free function is a template argument, so the deleter holds no state and each OpenSSL type
// needs just one alias below.
template <class T, void (*Free)(T*)> struct Freer {
  void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Freer<X509, X509_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Freer<X509_EXTENSION, X509_EXTENSION_free>>;
using NamesPtr = std::unique_ptr<GENERAL_NAMES, Freer<GENERAL_NAMES, GENERAL_NAMES_free>>;
using P8Ptr = std::unique_ptr<PKCS8_PRIV_KEY_INFO, Freer<PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free>>;

// Reports the oldest error in this thread's OpenSSL queue, then empties the queue so that
// leftovers cannot turn up in a later, unrelated message. With nothing queued, the sentence stands
// alone.
Error ssl_error(std::string_view what) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0)
    return Error(std::string(what));
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return Error(fmt::format("{}: {}", what, text));
}

// Any read failure becomes nullopt, which leads load_or_make_certificate to make a new pair
// instead of giving up.
std::optional<std::string> read_file(const std::filesystem::path& path) {
  auto bytes = platform::read_small_file(path, k_max_certificate_file);
  return bytes ? std::optional(std::move(*bytes)) : std::nullopt;
}

std::int64_t day_start_seconds(std::uint64_t day) {
  return static_cast<std::int64_t>(day) * k_seconds_per_day;
}

Result<void> add_extension(X509* cert, int nid, void* value) {
  // The value is encoded into the extension, and X509_add_ext adds a copy of that. The caller
  // therefore still owns and frees the value, and ExtPtr frees the extension.
  ExtPtr ext(X509V3_EXT_i2d(nid, 0, value));
  if (!ext || X509_add_ext(cert, ext.get(), -1) != 1)
    return std::unexpected(ssl_error("cannot add a certificate extension"));
  return {};
}

Result<void> add_names(X509* cert, const std::vector<std::string>& names) {
  NamesPtr list(sk_GENERAL_NAME_new_null());
  for (const auto& name : names) {
    GENERAL_NAME* entry = nullptr;
    if (is_address_literal(name)) {
      ASN1_OCTET_STRING* ip = a2i_IPADDRESS(name.c_str());
      if (!ip)
        return std::unexpected(ssl_error("cannot write an address into the certificate"));
      entry = GENERAL_NAME_new();
      // Ownership moves along: the entry takes the string, and the push below gives the entry to
      // the list, whose NamesPtr frees them all.
      GENERAL_NAME_set0_value(entry, GEN_IPADD, ip);
    } else {
      // A DNS entry is an IA5String, which holds ASCII only; an international name passes only in
      // its "xn--" form.
      if (!utf8::is_ascii(name))
        return std::unexpected(
            Error(fmt::format("the certificate can only name plain ASCII names, not \"{}\"", name)));
      ASN1_IA5STRING* dns = ASN1_IA5STRING_new();
      ASN1_STRING_set(dns, name.data(), static_cast<int>(name.size()));
      entry = GENERAL_NAME_new();
      GENERAL_NAME_set0_value(entry, GEN_DNS, dns);
    }
    sk_GENERAL_NAME_push(list.get(), entry);
  }
  return add_extension(cert, NID_subject_alt_name, list.get());
}

struct NewPair {
  std::string cert_der;
  std::string key_der;
};

Result<NewPair> make_pair(const std::vector<std::string>& names, std::uint64_t today) {
  KeyPtr key(EVP_EC_gen("P-256"));
  if (!key)
    return std::unexpected(ssl_error("cannot make a key"));
  CertPtr cert(X509_new());
  // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);

  // Serial: the first 20 bytes of the public key's digest, kept positive.
  unsigned char* pub = nullptr;
  // Given a null pointer, the i2d functions allocate the output themselves, so each such buffer
  // here has to go back through OPENSSL_free.
  int pub_size = i2d_PUBKEY(key.get(), &pub);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  EVP_Digest(pub, static_cast<std::size_t>(pub_size), digest, &digest_size, EVP_sha256(), nullptr);
  OPENSSL_free(pub);
  digest[0] &= 0x7f;
  // Twenty bytes is the longest serial RFC 5280 permits; with the top bit cleared, the DER form
  // needs no extra leading zero byte that would exceed it.
  BIGNUM* serial = BN_bin2bn(digest, 20, nullptr);
  BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert.get()));
  BN_free(serial);

  X509_NAME* subject = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Tolvane"),
                             -1, -1, 0);
  // The subject pointer belongs to the certificate and must not be freed. The issuer is a copy of
  // it, so this runs after the name is filled in.
  X509_set_issuer_name(cert.get(), subject);
  // Starting a day early lets clients with a clock slightly behind accept the certificate at once.
  // Day 0 is kept at 0, since the unsigned subtraction would wrap.
  ASN1_TIME_set(X509_getm_notBefore(cert.get()), day_start_seconds(today == 0 ? 0 : today - 1));
  ASN1_TIME_set(X509_getm_notAfter(cert.get()), day_start_seconds(today + k_valid_days));
  X509_set_pubkey(cert.get(), key.get());

  if (auto added = add_names(cert.get(), names); !added)
    return std::unexpected(added.error());
  EXTENDED_KEY_USAGE* usage = sk_ASN1_OBJECT_new_null();
  sk_ASN1_OBJECT_push(usage, OBJ_nid2obj(NID_server_auth));
  auto eku = add_extension(cert.get(), NID_ext_key_usage, usage);
  // Freed before eku is tested, so that a failure does not leak the list.
  sk_ASN1_OBJECT_pop_free(usage, ASN1_OBJECT_free);
  if (!eku)
    return std::unexpected(eku.error());

  // The signature covers all that was set above; a new field or extension has to be added before
  // this point.
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
    return std::unexpected(ssl_error("cannot sign the certificate"));

  NewPair pair;
  unsigned char* der = nullptr;
  int size = i2d_X509(cert.get(), &der);
  if (size <= 0)
    return std::unexpected(ssl_error("cannot write the certificate"));
  pair.cert_der.assign(reinterpret_cast<char*>(der), static_cast<std::size_t>(size));
  OPENSSL_free(der);
  // The key is stored as PKCS#8, the form tls_context decodes.
  P8Ptr p8(EVP_PKEY2PKCS8(key.get()));
  der = nullptr;
  size = p8 ? i2d_PKCS8_PRIV_KEY_INFO(p8.get(), &der) : 0;
  if (size <= 0)
    return std::unexpected(ssl_error("cannot write the key"));
  pair.key_der.assign(reinterpret_cast<char*>(der), static_cast<std::size_t>(size));
  // Wipes the plain key bytes before the buffer returns to the heap.
  OPENSSL_cleanse(der, static_cast<std::size_t>(size));
  OPENSSL_free(der);
  return pair;
}

Result<std::shared_ptr<boost::asio::ssl::context>> tls_context(std::string_view cert_der,
                                                               std::string_view key_der) {
  auto context = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_server);
  SSL_CTX* ctx = context->native_handle();
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION);
  // The d2i functions move the pointer they are given, so they get a local copy.
  const auto* cert_bytes = reinterpret_cast<const unsigned char*>(cert_der.data());
  CertPtr cert(d2i_X509(nullptr, &cert_bytes, static_cast<long>(cert_der.size())));
  // The context takes its own reference to the certificate, and later to the key, so the smart
  // pointers may release theirs on return.
  if (!cert || SSL_CTX_use_certificate(ctx, cert.get()) != 1)
    return std::unexpected(ssl_error("the stored certificate is not usable"));
  const auto* key_bytes = reinterpret_cast<const unsigned char*>(key_der.data());
  P8Ptr p8(d2i_PKCS8_PRIV_KEY_INFO(nullptr, &key_bytes, static_cast<long>(key_der.size())));
  KeyPtr key(p8 ? EVP_PKCS82PKEY(p8.get()) : nullptr);
  if (!key || SSL_CTX_use_PrivateKey(ctx, key.get()) != 1)
    return std::unexpected(ssl_error("the stored key is not usable"));
  if (SSL_CTX_check_private_key(ctx) != 1)
    return std::unexpected(ssl_error("the stored key does not belong to the certificate"));
  return context;
}

} // namespace

std::uint64_t day_number() {
  auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // Whole UTC days, rounded down: second 86399 is day 0 and second 86400 is day 1. A clock set
  // before 1970 gives 0.
  return seconds > 0 ? static_cast<std::uint64_t>(seconds / k_seconds_per_day) : 0;
}

CivilDate civil_date(std::uint64_t day) {
  // Howard Hinnant's days-to-civil.
  auto z = static_cast<std::int64_t>(day) + 719468;
  // Counts from 0000-03-01 in eras of 400 years (146097 days). Years start in March, which puts
  // the leap day last. Day 0 gives z = 719468, era 4, doe 135080, yoe 369 and doy 306.
  std::int64_t era = z / 146097;
  auto doe = static_cast<unsigned>(z - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  unsigned d = doy - (153 * mp + 2) / 5 + 1;
  unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year before, so they add one: day 0 has y =
  // 1969, mp = 10, m = 1 and d = 1, giving 1970-01-01.
  return {static_cast<std::int32_t>(y + (m <= 2)), static_cast<std::uint8_t>(m),
          static_cast<std::uint8_t>(d)};
}

// Upper-case hex pairs of the SHA-256 digest, joined by colons: bytes 0x0a and 0xff read "0A:FF".
// All 32 bytes make 95 characters.
std::string fingerprint_text(std::string_view der) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(der.data(), der.size(), digest, &size, EVP_sha256(), nullptr);
  std::string out;
  for (unsigned int i = 0; i < size; ++i)
    out += fmt::format("{}{:02X}", i == 0 ? "" : ":", digest[i]);
  return out;
}

Result<Certificate> load_or_make_certificate(const std::filesystem::path& folder,
                                             const std::vector<std::string>& names) {
  std::error_code ec;
  // Each failure names the folder, so that the user can go and look.
  std::filesystem::create_directories(folder, ec);
  if (ec)
    return std::unexpected(
        Error(fmt::format("cannot make the folder {}: {}", folder.string(), ec.message())));
  // The key is a secret: nobody else may list or read the folder.
  if (::chmod(folder.c_str(), 0700) != 0)
    return std::unexpected(Error(fmt::format("cannot keep the folder {} to this user: {}", folder.string(),
                                             std::generic_category().message(errno))));
  auto cert_path = folder / "cert.der";
  auto key_path = folder / "key.der";
  auto made_path = folder / "cert.json";

  std::optional<std::string> cert_der;
  std::optional<std::string> key_der;
  if (auto made_text = read_file(made_path)) {
    auto made = json::read<Made>(*made_text);
    // A pair made on day 20000 is recorded with until 20800. It is reused up to day 20769 (31
    // left) and replaced from day 20770 (30 left). A record that cannot be read counts as 0 days
    // left.
    auto left = made ? static_cast<std::int64_t>(made->until) - static_cast<std::int64_t>(day_number()) : 0;
    if (made && made->until < (1ULL << 62) && left >= k_renew_within) {
      cert_der = read_file(cert_path);
      key_der = cert_der ? read_file(key_path) : std::nullopt;
    }
  }
  // Key and certificate are replaced together, even if only one is missing, because they work only
  // as a pair. The names are used only on this path; a reused certificate keeps those it was made
  // with.
  if (!cert_der || !key_der) {
    auto pair = TRY(make_pair(names, day_number()));
    if (auto saved = i18n::save_atomic(key_path, pair.key_der); !saved)
      return std::unexpected(Error(saved.error().message()));
    if (auto saved = i18n::save_atomic(cert_path, pair.cert_der); !saved)
      return std::unexpected(Error(saved.error().message()));
    // The record goes last: if a first run or a renewal stops before it, no fresh end day is on
    // disk and the next call makes a new pair.
    auto made = fmt::format("{{\"until\":{}}}", day_number() + k_valid_days);
    if (auto saved = i18n::save_atomic(made_path, made); !saved)
      return std::unexpected(Error(saved.error().message()));
    cert_der = std::move(pair.cert_der);
    key_der = std::move(pair.key_der);
  }
  auto tls = TRY(tls_context(*cert_der, *key_der));
  // The digest is taken over the stored DER bytes, so the fingerprint stays the same between calls
  // until the certificate is replaced.
  return Certificate{fingerprint_text(*cert_der), std::move(tls)};
}

} // namespace tov::remote
