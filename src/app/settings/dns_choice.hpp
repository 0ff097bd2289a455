#pragma once
// The check of the DNS settings window: its fields turned into the engine's
// DNS choice, or the message the window shows under them. The same check
// turns the saved settings into the choice the engine uses.
//
// Threads: any (pure).

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "engine/dns/dns.hpp"

namespace tov::settings {

// The fields of the window, as the settings keep them.
struct DnsFields {
  std::uint8_t mode = 0; // 1 plain DNS, 2 DNS over TLS, 3 DNS over HTTPS; others: the system's
  std::string_view provider;
  std::string_view servers{};
  std::string_view tls_name{};
  std::string_view doh_url{};
  std::string_view nextdns_id{};
  bool fallback = false;
};

// The DNS choice, or a translated message for the window. A mode other than
// 1 to 3 gives the system's DNS (empty label, fallback off).
std::expected<dns::DnsChoice, std::string> parse_dns_choice(const DnsFields& fields);

// "Type at least one server address.", translated.
std::string no_server_error();

} // namespace tov::settings
