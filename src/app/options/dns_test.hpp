#pragma once
// The Options dialog's DNS test: asks the DNS choice under test for a fixed
// public name on a worker thread with a runtime of its own, and hands back
// one line ("Answered in 23 ms: 93.184.215.14") and whether it worked.
//
// Threads: start_dns_test on the owner's thread; dns_test on its own.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/core/app/result_slot.hpp"
#include "engine/dns/dns_lookup.hpp"

namespace tov::app {

struct App;

struct DnsTestAnswer {
  std::string text;
  bool succeeded = false;
  friend bool operator==(const DnsTestAnswer&, const DnsTestAnswer&) = default;
};

// "Answered in {ms} ms: {ip}" with whole milliseconds and the first address
// (empty when there is none).
std::string dns_test_line(std::chrono::nanoseconds elapsed, const std::vector<dns::IpAddress>& addresses);

// The worker body; connections leave through `binding`.
void dns_test(dns::DnsChoice choice, ResultSlot<DnsTestAnswer> slot, std::function<void()> repaint,
              dns::Services services = {}, std::string host = std::string(dns::k_check_host),
              dns::BindingRef binding = dns::unbound());

// Starts the test on a worker, through the adapter binding the application
// applies now (not one chosen in the options window but not confirmed);
// false when no thread could be made.
bool start_dns_test(App& app, dns::DnsChoice choice, ResultSlot<DnsTestAnswer> slot);

} // namespace tov::app
