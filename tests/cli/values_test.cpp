// The typed values of the command line: accepted forms and refusal texts.
#include <gtest/gtest.h>

#include <string>

#include "cli/values.hpp"

namespace tov::cli {
namespace {

// Parses command line texts and compares either the typed value or the exact refusal. For DNS, the
// helper here turns a result into its error text, with "(accepted)" standing for success so that a
// wrongly accepted text fails with a readable message. The integer and checksum tests do the same
// with tables of inputs, many of them one step either side of a limit.
std::string refusal_of_dns(std::string_view text) {
  auto choice = parse_dns_arg(text);
  return choice ? "(accepted)" : choice.error();
}

TEST(CliValues, DnsSystemAndHttps) {
  // An empty text means the system's DNS, as the word does in any case and with blanks around it.
  for (std::string_view text : {"", "  SYSTEM ", "system", "System"}) {
    auto choice = parse_dns_arg(text);
    ASSERT_TRUE(choice) << text;
    EXPECT_TRUE(choice->is_system());
    EXPECT_EQ(choice->label, "");
    EXPECT_FALSE(choice->fallback);
  }
  auto https = parse_dns_arg(" https://doh.example.com/dns-query ");
  ASSERT_TRUE(https);
  auto* kind = std::get_if<dns::DnsChoice::Https>(&https->kind);
  // get_if gives null when the choice is of another kind, so the test must stop here before
  // reading through the pointer.
  ASSERT_TRUE(kind);
  EXPECT_EQ(kind->doh_url, "https://doh.example.com/dns-query");
  EXPECT_TRUE(kind->addresses.empty());
  EXPECT_EQ(https->label, "https://doh.example.com/dns-query");
  // The scheme alone is enough to be taken as https, and the address after it is not checked at
  // this point. The scheme must be in lower case, though, unlike "system" and the provider names.
  EXPECT_TRUE(std::holds_alternative<dns::DnsChoice::Https>(parse_dns_arg("https://")->kind));
  EXPECT_EQ(refusal_of_dns("HTTPS://x"),
            "`HTTPS://x`: not a DNS server's address, a service or an https:// address");
}

TEST(CliValues, DnsProviders) {
  auto cloudflare = parse_dns_arg("cloudflare-https");
  ASSERT_TRUE(cloudflare);
  auto* https = std::get_if<dns::DnsChoice::Https>(&cloudflare->kind);
  ASSERT_TRUE(https);
  EXPECT_EQ(https->doh_url, dns::provider_by_id("cloudflare")->doh_url);
  EXPECT_EQ(https->addresses.size(), 4u);
  EXPECT_EQ(cloudflare->label, "Cloudflare (https)");

  auto quad9 = parse_dns_arg("QUAD9-TLS");
  ASSERT_TRUE(quad9);
  auto* tls = std::get_if<dns::DnsChoice::Tls>(&quad9->kind);
  ASSERT_TRUE(tls);
  EXPECT_EQ(tls->tls_name, dns::provider_by_id("quad9")->tls_name);
  ASSERT_EQ(tls->servers.size(), 4u);
  EXPECT_EQ(tls->servers[0].port(), 853);
  EXPECT_EQ(quad9->label, "Quad9 (TLS)");

  auto google = parse_dns_arg("google-plain");
  ASSERT_TRUE(google);
  auto* plain = std::get_if<dns::DnsChoice::Plain>(&google->kind);
  ASSERT_TRUE(plain);
  ASSERT_EQ(plain->servers.size(), 4u);
  EXPECT_EQ(plain->servers[0].port(), 53);
  EXPECT_EQ(google->label, "Google (plain)");

  EXPECT_TRUE(parse_dns_arg("nextdns-tls"));
  EXPECT_TRUE(parse_dns_arg("nextdns-https"));
  // Provider and transport are both known here, but this pair is not offered, which has its own
  // text.
  EXPECT_EQ(refusal_of_dns("nextdns-plain"), "NextDNS isn't offered as plain");
  EXPECT_EQ(refusal_of_dns("google"),
            "`google`: not a DNS server's address, a service or an https:// address");
  // After a known provider a bad ending is refused by itself, even when empty. With an unknown
  // provider, as in my-dns-tls, the whole text is refused.
  EXPECT_EQ(refusal_of_dns("cloudflare-udp"), "`udp`: plain, tls or https");
  EXPECT_EQ(refusal_of_dns("cloudflare-"), "``: plain, tls or https");
  EXPECT_EQ(refusal_of_dns("my-dns-tls"),
            "`my-dns-tls`: not a DNS server's address, a service or an https:// address");
}

TEST(CliValues, DnsServerList) {
  // Commas, semicolons and blanks may be mixed between servers. An address without a port gets 53,
  // and the label keeps the typed text, trimmed only at its ends.
  auto list = parse_dns_arg("  192.0.2.1, [2001:db8::1];198.51.100.7:5353 ");
  ASSERT_TRUE(list) << list.error();
  auto* plain = std::get_if<dns::DnsChoice::Plain>(&list->kind);
  ASSERT_TRUE(plain);
  ASSERT_EQ(plain->servers.size(), 3u);
  EXPECT_EQ(plain->servers[0].address().to_string(), "192.0.2.1");
  EXPECT_EQ(plain->servers[0].port(), 53);
  EXPECT_EQ(plain->servers[1].address().to_string(), "2001:db8::1");
  EXPECT_EQ(plain->servers[1].port(), 53);
  EXPECT_EQ(plain->servers[2].port(), 5353);
  EXPECT_EQ(list->label, "192.0.2.1, [2001:db8::1];198.51.100.7:5353");
}

TEST(CliValues, Integers) {
  struct Case {
    std::string_view text;
    std::string expected; // the value, or the refusal
  };
  auto shown = [](auto result) { return result ? std::to_string(*result) : result.error(); };
  // The text is first read as a signed 64-bit number and only then held against 1 to 128. So
  // -9223372036854775808 still fits and fails the range, while one less fails as too small. The
  // range text shows the number and not the typing: +00129 is told as 129.
  const Case connections[] = {
      {"128", "128"},
      {"+7", "7"},
      {"007", "7"},
      {"1", "1"},
      {"0", "0 is not in 1..=128"},
      {"-0", "0 is not in 1..=128"},
      {"-3", "-3 is not in 1..=128"},
      {"+00129", "129 is not in 1..=128"},
      {" 3", "invalid digit found in string"},
      {"+", "invalid digit found in string"},
      {"-", "invalid digit found in string"},
      {"", "cannot parse integer from empty string"},
      {"9223372036854775808", "number too large to fit in target type"},
      {"-9223372036854775808", "-9223372036854775808 is not in 1..=128"},
      {"-9223372036854775809", "number too small to fit in target type"},
  };
  for (const Case& c : connections)
    EXPECT_EQ(shown(parse_connections(c.text)), c.expected) << c.text;
  // Counts are unsigned 64-bit, so a minus sign is itself an invalid digit, while
  // 18446744073709551615, the largest value, is accepted.
  const Case counts[] = {
      {"0", "0"},
      {"+5", "5"},
      {"18446744073709551615", "18446744073709551615"},
      {"18446744073709551616", "number too large to fit in target type"},
      {"-1", "invalid digit found in string"},
      {"1.5", "invalid digit found in string"},
      {"", "cannot parse integer from empty string"},
      {"+", "invalid digit found in string"},
  };
  for (const Case& c : counts)
    EXPECT_EQ(shown(parse_count(c.text)), c.expected) << c.text;
}

TEST(CliValues, Checksums) {
  std::string hex(64, 'a');
  // 64 hex digits make 32 bytes, the size of a SHA-256, so the bare text needs no label.
  for (std::string text : {"sha256:" + hex, hex, "SHA-256=" + hex}) {
    auto hash = parse_checksum_arg(text);
    ASSERT_TRUE(hash) << text;
    EXPECT_EQ(hash->algo, verify::HashAlgo::sha256);
    EXPECT_EQ(hash->value.size(), 32u);
  }
  EXPECT_EQ(parse_checksum_arg("xyz").error(), "not a checksum (hex MD5, SHA-1, SHA-256, SHA-512 or CRC32)");
  // An MD5 has 32 hex digits, so the label contradicts the 64 given.
  EXPECT_FALSE(parse_checksum_arg("md5:" + hex));
}

} // namespace
} // namespace tov::cli
