/*
 * Checks the parts of the DNS settings that need no network: the provider table and the choices
 * built from it, server lists as a user types them, the rule for local names, and the two texts of
 * a lookup error. The tests are mostly tables of inputs with their exact results, and no lookup is
 * made. The provider tests take an entry by its id and hand it to provider_config, which turns it
 * into the DnsChoice a lookup works with.
 */
#include "engine/dns/dns.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dns/dns_error.hpp"

namespace tov::dns {
namespace {

// make_address throws on text that is no IP address, so a mistyped expectation fails loudly
// instead of comparing as some other address.
SocketAddress at(const char* ip, std::uint16_t port) {
  return SocketAddress(boost::asio::ip::make_address(ip), port);
}

TEST(DnsProviders, TableOrderAndLookupById) {
  std::vector<std::string> ids;
  for (const auto& provider : providers())
    ids.emplace_back(provider.id);
  // Comparing whole vectors pins the order as well as the set, so adding or moving a provider has
  // to change this line too.
  EXPECT_EQ(ids, (std::vector<std::string>{"cloudflare", "google", "quad9", "adguard", "nextdns"}));
  for (const auto& provider : providers()) {
    for (auto text : provider.addresses)
      EXPECT_TRUE(parse_ip(text)) << text;
    EXPECT_TRUE(std::string_view(provider.doh_url).starts_with("https://")) << provider.id;
  }
  ASSERT_TRUE(provider_by_id("quad9"));
  EXPECT_EQ(provider_by_id("quad9")->name, "Quad9");
  EXPECT_FALSE(provider_by_id("Quad9")); // callers lower-case first
  EXPECT_FALSE(provider_by_id("opendns"));
}

TEST(DnsProviders, ConfigPerProtocol) {
  auto google = *provider_by_id("google");
  // After the protocol come the configuration id, the fallback flag and the label. The table holds
  // bare addresses; the port comes from the protocol, 53 here and 853 for TLS below.
  auto plain = provider_config(google, DnsProtocol::Plain, "", true, "Google (plain)");
  EXPECT_EQ(plain.label, "Google (plain)");
  EXPECT_TRUE(plain.fallback);
  EXPECT_EQ(std::get<DnsChoice::Plain>(plain.kind).servers,
            (std::vector<SocketAddress>{at("8.8.8.8", 53), at("8.8.4.4", 53), at("2001:4860:4860::8888", 53),
                                        at("2001:4860:4860::8844", 53)}));

  auto tls = provider_config(google, DnsProtocol::Tls, "abc123", false, "Google (TLS)");
  // std::get throws if the choice holds another kind, so this line also checks that the protocol
  // picked the right one.
  const auto& tls_kind = std::get<DnsChoice::Tls>(tls.kind);
  EXPECT_EQ(tls_kind.tls_name, "dns.google"); // the id is for NextDNS only
  EXPECT_EQ(tls_kind.servers.front(), at("8.8.8.8", 853));
  EXPECT_EQ(tls_kind.servers.size(), 4u);

  auto https = provider_config(google, DnsProtocol::Https, "", false, "Google (HTTPS)");
  const auto& https_kind = std::get<DnsChoice::Https>(https.kind);
  EXPECT_EQ(https_kind.doh_url, "https://dns.google/dns-query");
  // HTTPS keeps addresses without a port, unlike the other two kinds, since the URL settles the
  // port. Their order is the table's: two IPv4, then two IPv6, which makes index 2 the first IPv6
  // address.
  EXPECT_EQ(https_kind.addresses.size(), 4u);
  EXPECT_EQ(https_kind.addresses[2], boost::asio::ip::make_address("2001:4860:4860::8888"));
}

TEST(DnsProviders, NextDnsConfigurationId) {
  auto next = *provider_by_id("nextdns");
  // The id is trimmed first, and a blank one counts as none. It goes in front of the TLS name as a
  // label of its own, but behind the URL as its path.
  struct Case {
    const char* id;
    const char* tls_name;
    const char* doh_url;
  } cases[] = {
      {"abc123", "abc123.dns.nextdns.io", "https://dns.nextdns.io/abc123"},
      {"  abc123\t", "abc123.dns.nextdns.io", "https://dns.nextdns.io/abc123"},
      {"   ", "dns.nextdns.io", "https://dns.nextdns.io"},
      {"", "dns.nextdns.io", "https://dns.nextdns.io"},
  };
  for (const auto& c : cases) {
    auto tls = provider_config(next, DnsProtocol::Tls, c.id, false, "NextDNS (TLS)");
    EXPECT_EQ(std::get<DnsChoice::Tls>(tls.kind).tls_name, c.tls_name) << '"' << c.id << '"';
    auto https = provider_config(next, DnsProtocol::Https, c.id, false, "NextDNS (HTTPS)");
    EXPECT_EQ(std::get<DnsChoice::Https>(https.kind).doh_url, c.doh_url) << '"' << c.id << '"';
  }
}

TEST(DnsServerList, ReadsTypedLists) {
  // A piece without a port gets default_port, so the first list gives ports 53, 5353 and 53. An
  // IPv6 address needs brackets just when a port follows it. Empty pieces between separators are
  // skipped, a repeated server is kept twice, a port of 0 is accepted, and blank text is an empty
  // list rather than an error.
  struct Case {
    const char* text;
    std::uint16_t default_port;
    std::vector<SocketAddress> servers;
  } cases[] = {
      {"1.1.1.1, [2606:4700:4700::1111]:5353; 9.9.9.9:53",
       53,
       {at("1.1.1.1", 53), at("2606:4700:4700::1111", 5353), at("9.9.9.9", 53)}},
      {"2606:4700:4700::1111", 853, {at("2606:4700:4700::1111", 853)}},
      {"[2606:4700:4700::1111]", 853, {at("2606:4700:4700::1111", 853)}},
      {"\n\n 1.1.1.1 ,,;;\t\n 1.1.1.1", 53, {at("1.1.1.1", 53), at("1.1.1.1", 53)}},
      {"   \n\t ", 53, {}},
      {"", 53, {}},
      {"10.0.0.1:0", 53, {at("10.0.0.1", 0)}},
  };
  for (const auto& c : cases) {
    auto servers = parse_server_list(c.text, c.default_port);
    ASSERT_TRUE(servers) << c.text << " -> " << servers.error().piece;
    EXPECT_EQ(*servers, c.servers) << c.text;
  }
}

TEST(DnsServerList, TheFirstBadPieceIsTheError) {
  // One bad piece spoils the whole list, even between good ones, and is reported as typed, port
  // included. Host names, zone suffixes such as %eth0, leading zeros and ports above 65535 are
  // refused.
  struct Case {
    const char* text;
    const char* offending;
  } cases[] = {
      {"1.1.1.1:", "1.1.1.1:"},       {"9.9.9.9, dns.google, 8.8.8.8", "dns.google"},
      {"[::1]:99999", "[::1]:99999"}, {"1.1.1.1:53:53", "1.1.1.1:53:53"},
      {"::1:53x", "::1:53x"},         {"fe80::1%eth0", "fe80::1%eth0"},
      {"01.1.1.1", "01.1.1.1"},
  };
  for (const auto& c : cases) {
    auto servers = parse_server_list(c.text, 53);
    ASSERT_FALSE(servers) << c.text;
    EXPECT_EQ(servers.error().piece, c.offending);
  }
}

TEST(DnsLocalNames, WhichNamesStayLocal) {
  // A name without a dot is local, the empty one included, and a final dot is dropped before the
  // rule is applied. Otherwise the ending decides, at a label boundary and in lower case:
  // printer.lan is local but printer.LAN is not, and mylan is local for want of a dot, not for its
  // last letters.
  struct Case {
    const char* host;
    bool local;
  } cases[] = {
      {"nas", true},
      {"", true},
      {"localhost.", true},
      {"printer.lan", true},
      {"box.home.arpa", true},
      {"svc.internal", true},
      {"x.local", true},
      {"a.b.localhost", true},
      {"nas.", true},
      {"host.localdomain", false},
      {"printer.LAN", false},
      {"example.com", false},
      {"mylan", true},
      {"notlan.com", false},
      {"internal.example.com", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_local_name(c.host), c.local) << '"' << c.host << '"';
}

TEST(DnsLookupError, Texts) {
  // An adapter failure brings its own message, which the error text passes on without naming a DNS
  // or a host.
  AdapterFailure down{AdapterFailure::Kind::down, "the network adapter tun0 is not connected"};
  struct Case {
    LookupError error;
    const char* text;
    const char* debug;
  } cases[] = {
      {{LookupError::NoSuchName{"Quad9 (HTTPS)", "nope.example"}},
       "Quad9 (HTTPS) says nope.example doesn't exist",
       R"x(NoSuchName { dns: "Quad9 (HTTPS)", host: "nope.example" })x"},
      {{LookupError::Unreachable{"the system's DNS", "x.example", "timed out"}},
       "couldn't look up x.example with the system's DNS: timed out",
       R"x(Unreachable { dns: "the system's DNS", host: "x.example", why: "timed out" })x"},
      {{LookupError::Setup{"your DNS (TLS)", "no server given"}},
       "your DNS (TLS): no server given",
       R"x(Setup { dns: "your DNS (TLS)", why: "no server given" })x"},
      {{LookupError::Adapter{down}},
       "the network adapter tun0 is not connected",
       R"x(Adapter("the network adapter tun0 is not connected"))x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lookup_error_text(c.error), c.text);
    EXPECT_EQ(lookup_error_debug(c.error), c.debug);
  }
}

} // namespace
} // namespace tov::dns
