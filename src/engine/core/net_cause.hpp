#pragma once
// What a network failure came from, as data: the library or protocol whose
// code it is and that code (an errno value, a CURLcode, an OpenSSL error or
// certificate verify result, a DNS rcode or lookup failure, an FTP reply
// code), with a short text for display only. Decisions read the origin and
// the code; the text is never searched.

#include <cstdint>
#include <string>
#include <string_view>

namespace tov::net {

// The sentence of a system without trusted root certificates.
inline constexpr std::string_view k_no_roots_text =
    "this system has no trusted certificates to check the server with (install the ca-certificates package)";

// Why a name lookup failed, as the resolvers tell it.
enum class LookupFailure : std::uint8_t {
  no_such_name, // the DNS server says the name does not exist
  unreachable,  // no DNS server answered, or its answer could not be used
  setup,        // the DNS settings cannot be used
  adapter,      // the chosen network adapter refused the lookup
};

struct NetCause {
  enum class Origin : std::uint8_t {
    none,       // our own words only; `code` is 0
    system,     // `code` is an errno value
    curl,       // `code` is a CURLcode
    tls,        // `code` is an OpenSSL error (ERR_get_error), 0 when only a text is known
    tls_verify, // `code` is a certificate verify result (X509_V_ERR_...)
    dns_rcode,  // `code` is the rcode of a DNS server's answer
    lookup,     // `code` is a LookupFailure
    ftp_reply,  // `code` is an FTP server's reply code
    no_roots,   // this system has no trusted root certificate to check a server with
  };

  Origin origin = Origin::none;
  std::int64_t code = 0;
  std::string detail; // for display; may be empty

  static NetCause text(std::string detail) { return {Origin::none, 0, std::move(detail)}; }
  static NetCause system(int errno_value, std::string detail = {}) {
    return {Origin::system, errno_value, std::move(detail)};
  }
  static NetCause lookup(LookupFailure failure, std::string detail = {}) {
    return {Origin::lookup, static_cast<std::int64_t>(failure), std::move(detail)};
  }
  static NetCause no_roots() { return {Origin::no_roots, 0, {}}; }

  bool is(Origin o, std::int64_t c) const { return origin == o && code == c; }

  friend bool operator==(const NetCause&, const NetCause&) = default;
};

// A failure's text with every address in it cut to its scheme, host and
// port: a sign-in, a path or a query may carry a secret (a password, a
// signed link's token), the server it went to never does.
// "couldn't look up a.test with https://user:pw@dns.test/q?k=1: refused"
// gives "couldn't look up a.test with https://dns.test: refused".
std::string with_addresses_cut(std::string_view text);

// "system 111", "curl 28", "tls-verify 20", ...: for logs and test failures.
std::string net_cause_debug(const NetCause& cause);

} // namespace tov::net
