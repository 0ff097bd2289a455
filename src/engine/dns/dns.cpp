/*
 * Turns provider rows and typed text into the servers, names and addresses of a DNS choice, and
 * tells local host names from the rest. Address text from both sources goes through parse_ip,
 * which reports bad input as an empty optional. provider_config adds the port its protocol calls
 * for, while parse_server_list takes the port from the text or from its caller. The sole shared
 * state is the constant provider table.
 */
#include "engine/dns/dns.hpp"

#include <algorithm>
#include <charconv>

#include "base/white_space.hpp"

namespace tov::dns {

namespace {

constexpr std::array<DnsProvider, 5> k_providers{{
    {"cloudflare",
     "Cloudflare",
     {"1.1.1.1", "1.0.0.1", "2606:4700:4700::1111", "2606:4700:4700::1001"},
     "cloudflare-dns.com",
     "https://cloudflare-dns.com/dns-query"},
    {"google",
     "Google",
     {"8.8.8.8", "8.8.4.4", "2001:4860:4860::8888", "2001:4860:4860::8844"},
     "dns.google",
     "https://dns.google/dns-query"},
    {"quad9",
     "Quad9",
     {"9.9.9.9", "149.112.112.112", "2620:fe::fe", "2620:fe::9"},
     "dns.quad9.net",
     "https://dns.quad9.net/dns-query"},
    {"adguard",
     "AdGuard",
     {"94.140.14.14", "94.140.15.15", "2a10:50c0::ad1:ff", "2a10:50c0::ad2:ff"},
     "dns.adguard-dns.com",
     "https://dns.adguard-dns.com/dns-query"},
    // The user's configuration id is appended to these (provider_config).
    {"nextdns",
     "NextDNS",
     {"45.90.28.0", "45.90.30.0", "2a07:a8c0::", "2a07:a8c1::"},
     "dns.nextdns.io",
     "https://dns.nextdns.io"},
}};

std::optional<std::uint16_t> parse_port(std::string_view text) {
  // Five digits at most keep the value below 100000, so from_chars cannot overflow and its result
  // needs no check. "65536" gets past this test and fails the range test below; "0" is accepted.
  if (text.empty() || text.size() > 5 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  unsigned value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value > 65535)
    return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// "1.2.3.4:53" or "[::1]:53".
std::optional<SocketAddress> parse_socket_address(std::string_view text) {
  std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos)
    return std::nullopt;
  auto port = parse_port(text.substr(colon + 1));
  if (!port)
    return std::nullopt;
  std::string_view host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    auto ip = parse_ip(host.substr(1, host.size() - 2));
    if (!ip || !ip->is_v6())
      return std::nullopt;
    return SocketAddress(*ip, *port);
  }
  auto ip = parse_ip(host);
  // An unbracketed IPv6 host is refused because its last group would pass for a port: "::1:53"
  // splits into "::1" and 53, yet is a whole address by itself. parse_server_list then reads it as
  // one.
  if (!ip || !ip->is_v4())
    return std::nullopt;
  return SocketAddress(*ip, *port);
}

// The dot before the suffix is required, so "nas.local" matches "local" but "mylocal" does not.
// The size test must come before the index, which would otherwise wrap below zero.
bool ends_with_label(std::string_view name, std::string_view suffix) {
  return name == suffix || (name.size() > suffix.size() && name.ends_with(suffix) &&
                            name[name.size() - suffix.size() - 1] == '.');
}

} // namespace

std::optional<IpAddress> parse_ip(std::string_view text) {
  // A zone ("%eth0") names an interface of this computer, not a server.
  if (text.empty() || text.find('%') != std::string_view::npos)
    return std::nullopt;
  // The error-code overload makes malformed text an ordinary result instead of an exception.
  boost::system::error_code error;
  IpAddress ip = boost::asio::ip::make_address(std::string(text), error);
  if (error)
    return std::nullopt;
  return ip;
}

const std::array<DnsProvider, 5>& providers() {
  return k_providers;
}

// The returned row is a copy, but its views point at string literals and stay valid for the whole
// run.
std::optional<DnsProvider> provider_by_id(std::string_view id) {
  for (const DnsProvider& provider : k_providers)
    if (provider.id == id)
      return provider;
  return std::nullopt;
}

DnsChoice provider_config(const DnsProvider& provider, DnsProtocol protocol, std::string_view nextdns_id,
                          bool fallback, std::string label) {
  std::vector<IpAddress> addresses;
  for (std::string_view text : provider.addresses)
    if (auto ip = parse_ip(text))
      addresses.push_back(*ip);
  std::string_view id = text::trim_ascii(nextdns_id);
  // For any other provider the id is ignored, not refused, so callers may pass it regardless of
  // the provider.
  bool with_id = provider.id == "nextdns" && !id.empty();

  // Reads `addresses` by reference, so it must not run after the HTTPS case has moved that list
  // away.
  auto with_port = [&](std::uint16_t port) {
    std::vector<SocketAddress> servers;
    for (const IpAddress& ip : addresses)
      servers.emplace_back(ip, port);
    return servers;
  };

  DnsChoice choice;
  switch (protocol) {
  case DnsProtocol::Plain:
    choice.kind = DnsChoice::Plain{with_port(53)};
    break;
  case DnsProtocol::Tls: {
    std::string name =
        with_id ? std::string(id) + "." + std::string(provider.tls_name) : std::string(provider.tls_name);
    // An id of "abc" puts "abc." in front of the table's TLS name; in the HTTPS case below, "/abc"
    // goes after the table's URL.
    choice.kind = DnsChoice::Tls{std::move(name), with_port(853)};
    break;
  }
  case DnsProtocol::Https: {
    std::string url =
        with_id ? std::string(provider.doh_url) + "/" + std::string(id) : std::string(provider.doh_url);
    choice.kind = DnsChoice::Https{std::move(url), std::move(addresses)};
    break;
  }
  }
  choice.label = std::move(label);
  choice.fallback = fallback;
  return choice;
}

std::expected<std::vector<SocketAddress>, NotAServer> parse_server_list(std::string_view text,
                                                                        std::uint16_t default_port) {
  std::vector<SocketAddress> servers;
  std::size_t start = 0;
  // The start moves one past each separator, and past the end after the last piece, which stops
  // the loop. A comma followed by a space leaves an empty piece between them, which is skipped.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(" ,;\n\t", start);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view piece = text::trim_ascii(text.substr(start, end - start));
    start = end + 1;
    if (piece.empty())
      continue;
    // The form with a port must be tried first, since the second attempt strips brackets and knows
    // no ports. Order and duplicates are kept.
    if (auto server = parse_socket_address(piece)) {
      servers.push_back(*server);
      continue;
    }
    if (auto ip = parse_ip(strip_brackets(piece))) {
      servers.emplace_back(*ip, default_port);
      continue;
    }
    // One bad piece discards the servers already read, so a caller gets the full list or none.
    return std::unexpected(NotAServer{std::string(piece)});
  }
  return servers;
}

bool is_local_name(std::string_view host) {
  // Trailing dots go first so that "nas." counts as a single label and "nas.local." still matches
  // its suffix.
  while (!host.empty() && host.back() == '.')
    host.remove_suffix(1);
  if (host.find('.') == std::string_view::npos)
    return true;
  // One-label names have already returned, so the list serves the names under these suffixes and
  // "home.arpa" itself.
  for (std::string_view suffix : {"localhost", "local", "lan", "home.arpa", "internal"})
    if (ends_with_label(host, suffix))
      return true;
  return false;
}

std::string_view strip_brackets(std::string_view text) {
  // Removes runs of either bracket without pairing them: "[[::1" also gives "::1". The result
  // views the caller's text and must not outlive it.
  while (!text.empty() && (text.front() == '[' || text.front() == ']'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == '[' || text.back() == ']'))
    text.remove_suffix(1);
  return text;
}

} // namespace tov::dns
