#pragma once
// Hosts of absolute addresses: domains (IDNA-processed, lower case ASCII),
// IPv4 and IPv6 addresses, opaque hosts of non-special schemes, and the empty
// host of file URLs.

#include <array>
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "base/url_error.hpp"

namespace tov::url {

struct NoHost {
  friend bool operator==(const NoHost&, const NoHost&) = default;
};
// The host of "file:///x" and of "sc://" (present but empty).
struct EmptyHost {
  friend bool operator==(const EmptyHost&, const EmptyHost&) = default;
};
struct Domain {
  std::string name; // ASCII, lower case, punycode for international labels
  friend bool operator==(const Domain&, const Domain&) = default;
};
struct Ipv4Address {
  std::uint32_t value = 0; // host byte order: 127.0.0.1 is 0x7F000001
  friend bool operator==(const Ipv4Address&, const Ipv4Address&) = default;
};
struct Ipv6Address {
  std::array<std::uint16_t, 8> pieces{};
  friend bool operator==(const Ipv6Address&, const Ipv6Address&) = default;
};
// A host of a non-special scheme, kept percent-encoded as written.
struct OpaqueHost {
  std::string text;
  friend bool operator==(const OpaqueHost&, const OpaqueHost&) = default;
};

using Host = std::variant<NoHost, EmptyHost, Domain, Ipv4Address, Ipv6Address, OpaqueHost>;

enum class HostKind { special, opaque };

// The host parser: `input` is the host as written (may hold percent escapes;
// IPv6 in brackets). HostKind::special applies IDNA and the IPv4 forms.
std::expected<Host, ParseErrorKind> parse_host(std::string_view input, HostKind kind);

// Serialised host: dotted IPv4, compressed IPv6 in brackets, the text
// otherwise; empty for NoHost and EmptyHost.
std::string serialize_host(const Host& host);
std::string serialize_ipv4(std::uint32_t address);
std::string serialize_ipv6(const std::array<std::uint16_t, 8>& pieces); // without brackets

// Domain to ASCII: UTS 46 processing (non-transitional, CheckBidi and
// CheckJoiners on, hyphen, STD3 and DNS length checks off). `domain` is UTF-8.
std::expected<std::string, ParseErrorKind> domain_to_ascii(std::string_view domain);

} // namespace tov::url
