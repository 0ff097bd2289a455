#pragma once
// Private to engine/dns: only its own files include this header.
// The program's own DNS resolver and how a DNS choice becomes one
// (`resolver_config`). A resolver asks its servers in the order given, over
// TCP, TLS or HTTPS only: A and AAAA at once, IPv4 answers first, one try of
// at most 4 s per server; the hosts file first; alias (CNAME) chains
// followed; positive answers kept for their time to live while the resolver
// lives.
//
// Threads: a Resolver may be shared by any number of tasks at once; its
// answer cache is the only thing it changes, under a short lock.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <chrono>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "base/wait.hpp"
#include "engine/dns/dns.hpp"
#include "engine/dns/dns_binding.hpp"
#include "engine/dns/dns_error.hpp"
#include "engine/dns/dns_hosts.hpp"
#include "engine/dns/dns_system.hpp"
#include "engine/dns/dns_tls.hpp"
#include "engine/dns/dns_transport.hpp"

namespace tov::dns {

// One query's time limit, connecting included.
inline constexpr std::chrono::milliseconds k_query_timeout{4000};

// What lookups reach outside themselves, so that tests can stand in for the
// operating system.
struct Services {
  // The operating system's resolver (blocking; run on the blocking pool).
  SystemResolverFn system_resolver = getaddrinfo_lookup;
  // DNS over HTTPS, on the multi of the program's engine context; none:
  // HTTPS choices fail to set up.
  std::shared_ptr<const DohClient> doh;
  // Consulted by the program's own resolver before any server.
  std::string hosts_file = "/etc/hosts";
  // One query's time limit; tests on a loaded machine give more.
  std::chrono::milliseconds query_timeout = k_query_timeout;
};

struct ResolveFailure {
  enum class Kind {
    NoRecords, // the name does not exist or has no address records
    Failed,    // no server answered usefully
    Cancelled,
  };
  Kind kind = Kind::Failed;
  std::string text;
};

class Resolver {
public:
  Resolver(std::vector<NameServer> servers, ExchangeContext context, HostsTable hosts, Services services);

  // The IPv4 then the IPv6 addresses of `host`.
  Task<std::expected<std::vector<IpAddress>, ResolveFailure>> lookup_ip(std::string host,
                                                                        CancelToken token) const;

  const std::vector<NameServer>& servers() const { return servers_; }
  const Services& services() const { return services_; }

private:
  struct Cached {
    std::vector<IpAddress> addresses;
    SteadyClock::time_point expires;
  };
  std::optional<std::vector<IpAddress>> cached(const std::string& key) const;
  void remember(const std::string& key, const std::vector<IpAddress>& addresses, std::uint32_t ttl) const;

  std::vector<NameServer> servers_;
  ExchangeContext context_;
  HostsTable hosts_;
  Services services_;
  mutable std::mutex cache_mutex_;
  mutable std::unordered_map<std::string, Cached> cache_;
};

using ResolverRef = std::shared_ptr<const Resolver>;

// A ready resolver for `choice`, or why there can be none; every error carries
// the choice's label. `System` is refused: the system is asked directly.
// Servers the binding cannot reach are left out; a DoH host given by name is
// first looked up with the operating system.
Task<std::expected<ResolverRef, LookupError>> resolver_config(DnsChoice choice,
                                                              std::vector<Certificate> added_roots,
                                                              BindingRef binding, CancelToken token,
                                                              Services services);

} // namespace tov::dns
