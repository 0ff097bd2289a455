#pragma once
// The DNS choice every name lookup of the program is made with: the operating
// system's resolver, or servers the program asks itself over TCP, TLS or
// HTTPS (never UDP), with the five built-in public providers. Local names
// (single labels, localhost, .local, .lan, .home.arpa, .internal) never go
// to a configured server.
//
// Threads: everything here is a pure function of its arguments; any thread.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace tov::dns {

using IpAddress = boost::asio::ip::address;
// An IP address with a port.
using SocketAddress = boost::asio::ip::tcp::endpoint;

struct DnsChoice {
  // Ask the operating system's resolver.
  struct System {
    friend bool operator==(const System&, const System&) = default;
  };
  // Plain DNS over TCP.
  struct Plain {
    std::vector<SocketAddress> servers;
    friend bool operator==(const Plain&, const Plain&) = default;
  };
  // DNS over TLS; the servers' certificates must show `tls_name`.
  struct Tls {
    std::string tls_name;
    std::vector<SocketAddress> servers;
    friend bool operator==(const Tls&, const Tls&) = default;
  };
  // DNS over HTTPS at `doh_url`, reached at `addresses` when given (else its
  // host is looked up with the operating system's resolver).
  struct Https {
    std::string doh_url;
    std::vector<IpAddress> addresses;
    friend bool operator==(const Https&, const Https&) = default;
  };

  std::variant<System, Plain, Tls, Https> kind;
  // Names these settings in messages (the `dns` of a LookupError).
  std::string label{};
  // Ask the operating system when the servers fail for any reason other than
  // the name not existing.
  bool fallback = false;

  bool is_system() const { return std::holds_alternative<System>(kind); }
  friend bool operator==(const DnsChoice&, const DnsChoice&) = default;
};

// The argument of provider_config; the numbers are those of the settings.
enum class DnsProtocol { Plain = 0, Tls = 1, Https = 2 };

// One row of the built-in provider table.
struct DnsProvider {
  std::string_view id;                       // lower case
  std::string_view name;                     // for display
  std::array<std::string_view, 4> addresses; // two IPv4, then two IPv6
  std::string_view tls_name;
  std::string_view doh_url;
};

// The five built-in providers, in the order they are searched.
const std::array<DnsProvider, 5>& providers();

// The first provider whose id equals `id` byte for byte (callers lower-case
// what the user typed).
std::optional<DnsProvider> provider_by_id(std::string_view id);

// The choice for a built-in provider. A NextDNS configuration id (trimmed,
// used only when not empty and only for NextDNS) joins the TLS name in front
// and the DoH address at the end. Addresses of the table that do not parse
// are skipped. Callers refuse NextDNS over plain DNS and check the id's form.
DnsChoice provider_config(const DnsProvider& provider, DnsProtocol protocol, std::string_view nextdns_id,
                          bool fallback, std::string label);

// Reads a typed server list: pieces split at spaces, commas, semicolons, line
// feeds and tabs; each an address with a port ("1.1.1.1:53",
// "[2606:4700::1111]:853") or without one (bare or bracketed), which then
// takes `default_port`. The first piece that is neither is the error,
// trimmed, as typed. A blank text gives an empty list.
struct NotAServer {
  std::string piece;
  friend bool operator==(const NotAServer&, const NotAServer&) = default;
};
std::expected<std::vector<SocketAddress>, NotAServer> parse_server_list(std::string_view text,
                                                                        std::uint16_t default_port);

// Whether a host name is local and is only ever asked of the operating system:
// after dropping trailing dots, empty, without a dot, or localhost, local,
// lan, home.arpa, internal or a name under one of them. Exact bytes, no case
// folding.
bool is_local_name(std::string_view host);

// An IP address from text ("1.2.3.4", "::1"); none for anything else,
// bracketed forms and IPv6 zones included.
std::optional<IpAddress> parse_ip(std::string_view text);

// An address literal without the brackets around it ("[::1]" gives "::1").
std::string_view strip_brackets(std::string_view text);

} // namespace tov::dns
