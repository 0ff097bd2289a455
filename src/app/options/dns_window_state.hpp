#pragma once
// What the DNS settings window keeps between frames while it is open over
// the options window: the fields it edits and the newest test with its
// answer once taken.
//
// Threads: the UI thread; the test's slot is shared with its worker.

#include <cstdint>
#include <optional>
#include <string>

#include "app/core/app/result_slot.hpp"
#include "app/options/dns_test.hpp"

namespace tov::options {

struct DnsWindowState {
  std::string provider; // a built-in provider's id, or the user's own ("custom")
  std::string servers;
  std::string tls_name;
  std::string doh_url;
  std::string nextdns_id;
  bool fallback = false;
  std::uint8_t protocol = 3; // 1 plain DNS, 2 DNS over TLS, 3 DNS over HTTPS
  // The newest test; an older one still running answers into its own slot,
  // which nobody reads any more.
  std::optional<app::ResultSlot<app::DnsTestAnswer>> test;
  std::optional<app::DnsTestAnswer> answer; // the newest test's, once taken
};

} // namespace tov::options
