#pragma once
// Name lookups with a DNS choice: through a resolver with the choice's
// fallback to the operating system, the complete lookup for one connection
// of the FTP client and the helpers' relay, and the DNS test of the Options.
//
// Threads: tasks of a Runtime. Each call builds what it needs and drops it at
// the end; nothing is shared between calls.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "engine/dns/dns.hpp"
#include "engine/dns/dns_binding.hpp"
#include "engine/dns/dns_error.hpp"
#include "engine/dns/dns_resolver.hpp"

namespace tov::dns {

// The label of errors from asking the operating system directly.
inline constexpr std::string_view k_system_dns_label = "the system's DNS";

// The name the Options DNS test asks: the main domain of a large public
// code-hosting site, which every resolver worth the name can answer.
inline constexpr std::string_view k_check_host = "github.com";

// Asks `resolver` (made from `choice`) for the host's IPv4 and IPv6 addresses.
// A name that does not exist is final; any other failure asks the operating
// system instead when the choice has its fallback on. `port` serves only that.
Task<std::expected<std::vector<IpAddress>, LookupError>>
lookup_with_provider(ResolverRef resolver, DnsChoice choice, std::string host, std::uint16_t port,
                     CancelToken token);

// The lookup for one connection: an IP literal (brackets allowed) is answered
// as it is when the binding lets it out; local names and the System choice go
// to the operating system; the rest to the configured servers. The answer
// keeps only the addresses the binding can reach.
Task<std::expected<std::vector<IpAddress>, LookupError>>
resolve_host(DnsChoice choice, std::string host, std::uint16_t port, std::vector<Certificate> added_roots,
             BindingRef binding, CancelToken token, Services services);

struct CheckResult {
  SteadyClock::duration elapsed; // setting up included
  std::vector<IpAddress> addresses;
};

// The DNS test: what the chosen servers answer for `host`, and how long it
// took. Neither the local-name rule nor the adapter filter applies.
Task<std::expected<CheckResult, LookupError>> check(DnsChoice choice, std::string host,
                                                    std::vector<Certificate> added_roots, BindingRef binding,
                                                    CancelToken token, Services services);

} // namespace tov::dns
