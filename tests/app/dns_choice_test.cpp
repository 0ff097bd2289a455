// The DNS settings window's check: each refusal with the message the window
// shows, and the choices it accepts.

#include <gtest/gtest.h>

#include "app/settings/dns_choice.hpp"
#include "app/settings/net_config.hpp"
#include "app/settings/settings.hpp"

namespace tov::settings {
namespace {

TEST(ParseDnsChoice, RefusalsSayWhatIsMissing) {
  struct Case {
    const char* name;
    DnsFields fields;
    const char* message;
  };
  const Case cases[] = {
      {"NextDNS over plain DNS", {.mode = 1, .provider = "nextdns"}, "NextDNS isn't offered as plain DNS."},
      {"configuration id of five",
       {.mode = 3, .provider = "nextdns", .nextdns_id = "abc12"},
       "A NextDNS configuration ID is six letters and digits (0-9, a-f)."},
      {"configuration id with a g",
       {.mode = 2, .provider = "nextdns", .nextdns_id = "abcdeg"},
       "A NextDNS configuration ID is six letters and digits (0-9, a-f)."},
      {"own plain without servers",
       {.mode = 1, .provider = "custom", .servers = " , "},
       "Type at least one server address."},
      {"own plain with a name",
       {.mode = 1, .provider = "custom", .servers = "9.9.9.9, dns.example"},
       "\"dns.example\" isn't an IP address."},
      // The servers are checked before the certificate name.
      {"own TLS without servers or name",
       {.mode = 2, .provider = "custom"},
       "Type at least one server address."},
      {"own TLS without a name",
       {.mode = 2, .provider = "custom", .servers = "1.1.1.1", .tls_name = "  "},
       "Type the name the server's certificate shows."},
      {"own HTTPS over http",
       {.mode = 3, .provider = "custom", .doh_url = "http://dns.example/q"},
       "Type the server's https:// address."},
      {"own HTTPS over a scheme that only begins https",
       {.mode = 3, .provider = "custom", .doh_url = "httpsx://dns.example/q"},
       "Type the server's https:// address."},
      {"own HTTPS that does not read",
       {.mode = 3, .provider = "custom", .doh_url = "https://[dns/q"},
       "Type the server's https:// address."},
      {"own HTTPS with a name for an address",
       {.mode = 3, .provider = "custom", .servers = "1.1.1.1 one.one", .doh_url = "https://dns.example/q"},
       "\"one.one\" isn't an IP address."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto choice = parse_dns_choice(c.fields);
    // This must stop the test: an accepted choice has no error to read on the next line.
    ASSERT_FALSE(choice) << choice->label;
    EXPECT_EQ(choice.error(), c.message);
  }
  // The function that gives this message on its own must match the wording the refusals above use.
  EXPECT_EQ(no_server_error(), "Type at least one server address.");
}

// Mode 0 means the system's DNS and drops everything else in the fields, here a provider and a
// fallback that is on. A mode outside the known ones, such as 7, is accepted and also becomes the
// system's DNS.
TEST(ParseDnsChoice, AcceptedChoicesCarryTheirLabelAndFallback) {
  auto system = parse_dns_choice({.mode = 0, .provider = "nextdns", .fallback = true});
  ASSERT_TRUE(system);
  EXPECT_EQ(*system, dns::DnsChoice{}); // empty label, fallback off
  EXPECT_TRUE(parse_dns_choice({.mode = 7, .provider = "custom"})->is_system());

  // With a real provider the fallback switch is carried over, unlike in mode 0, and the label
  // joins the provider's name and the transport.
  auto quad9 = parse_dns_choice({.mode = 1, .provider = "quad9", .fallback = true});
  ASSERT_TRUE(quad9) << quad9.error();
  EXPECT_EQ(quad9->label, "Quad9 (plain DNS)");
  EXPECT_TRUE(quad9->fallback);
  EXPECT_TRUE(std::holds_alternative<dns::DnsChoice::Plain>(quad9->kind));

  // The id is trimmed before its length is checked, and capitals pass: " A1B2C3 " counts as six
  // hex digits.
  auto nextdns = parse_dns_choice({.mode = 2, .provider = "nextdns", .nextdns_id = " A1B2C3 "});
  ASSERT_TRUE(nextdns) << nextdns.error();
  EXPECT_EQ(nextdns->label, "NextDNS (DNS over TLS)");

  // A blank separates servers as well as a comma does. An IPv6 address needs brackets to carry a
  // port.
  auto tls = parse_dns_choice(
      {.mode = 2, .provider = "custom", .servers = "10.0.0.1 [::1]:8853", .tls_name = " dns.example "});
  ASSERT_TRUE(tls) << tls.error();
  EXPECT_EQ(tls->label, "your DNS (DNS over TLS)");
  const auto& servers = std::get<dns::DnsChoice::Tls>(tls->kind);
  EXPECT_EQ(servers.tls_name, "dns.example");
  // The count has to hold before the two servers are indexed. The first was typed without a port
  // and gets 853, the standard one for DNS over TLS; the second keeps the 8853 it was typed with.
  ASSERT_EQ(servers.servers.size(), 2u);
  EXPECT_EQ(servers.servers[0].port(), 853);
  EXPECT_EQ(servers.servers[1].port(), 8853);

  // Addresses are optional for DNS over HTTPS.
  auto https = parse_dns_choice({.mode = 3, .provider = "custom", .doh_url = " https://dns.example/q "});
  ASSERT_TRUE(https) << https.error();
  // The address is stored trimmed and the server list stays empty.
  EXPECT_EQ(std::get<dns::DnsChoice::Https>(https->kind),
            (dns::DnsChoice::Https{"https://dns.example/q", {}}));
}

// An id left from an earlier choice of NextDNS is not shown under another
// provider, so it must neither block the window's OK nor turn the saved
// choice into the system's DNS.
TEST(ParseDnsChoice, OnlyNextDnsReadsTheConfigurationId) {
  // The last two cases repeat bad ids under NextDNS itself, showing that the same text is still
  // refused where the id is read.
  struct Case {
    const char* name;
    DnsFields fields;
    bool accepted;
  };
  const Case cases[] = {
      {"Cloudflare over TLS, short id", {.mode = 2, .provider = "cloudflare", .nextdns_id = "abcd"}, true},
      {"Google over HTTPS, id with a g", {.mode = 3, .provider = "google", .nextdns_id = "abcdeg"}, true},
      {"Quad9 over plain DNS, id of seven", {.mode = 1, .provider = "quad9", .nextdns_id = "abcdef1"}, true},
      {"AdGuard over TLS, blank id", {.mode = 2, .provider = "adguard", .nextdns_id = "   "}, true},
      {"NextDNS over TLS, short id", {.mode = 2, .provider = "nextdns", .nextdns_id = "abcd"}, false},
      {"NextDNS over HTTPS, id with a g", {.mode = 3, .provider = "nextdns", .nextdns_id = "abcdeg"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto choice = parse_dns_choice(c.fields);
    EXPECT_EQ(choice.has_value(), c.accepted) << (choice ? choice->label : choice.error());
    if (choice) { // the id goes nowhere
      // The same mode and provider are parsed again without an id, and the results must be equal,
      // so no trace of the id is left in the choice. The initialiser is positional: it relies on
      // mode and provider being the first two fields.
      EXPECT_EQ(*choice, *parse_dns_choice(DnsFields{c.fields.mode, c.fields.provider}));
    }
  }
}

TEST(DnsConfig, SavedEncryptedChoicesStayWhatTheySay) {
  struct Case {
    const char* name;
    std::uint8_t mode;
    const char* provider;
    const char* doh_url;
    const char* nextdns_id;
    // An index into the variant: 2 is DNS over TLS and 3 is DNS over HTTPS. It decides what the
    // address below is compared with, the certificate name or the query URL.
    std::size_t kind; // the DnsChoice alternative
    const char* address;
  };
  const Case cases[] = {
      {"Cloudflare over HTTPS with a stale id", 3, "cloudflare", "", "xyz", 3,
       "https://cloudflare-dns.com/dns-query"},
      {"Quad9 over TLS with a stale id", 2, "quad9", "", "12", 2, "dns.quad9.net"},
      {"own HTTPS with its scheme in capitals", 3, "custom", "HTTPS://dns.example/q", "", 3,
       "https://dns.example/q"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings::Settings saved;
    saved.dns_mode = c.mode;
    saved.dns_provider = c.provider;
    saved.dns_doh_url = c.doh_url;
    saved.dns_nextdns_id = c.nextdns_id;
    const dns::DnsChoice choice = settings::dns_config(saved);
    // Checked first and fatally, because a choice of another kind, such as the system's DNS, would
    // enter neither branch below and its address would go uncompared.
    ASSERT_EQ(choice.kind.index(), c.kind) << choice.label;
    if (const auto* https = std::get_if<dns::DnsChoice::Https>(&choice.kind)) {
      EXPECT_EQ(https->doh_url, c.address);
    }
    if (const auto* tls = std::get_if<dns::DnsChoice::Tls>(&choice.kind)) {
      EXPECT_EQ(tls->tls_name, c.address);
    }
  }
}

} // namespace
} // namespace tov::settings
