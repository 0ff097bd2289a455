#pragma once
// The engine's own name resolver, one per HTTP client: the caller's host
// overrides first, then the user's DNS choice (local names always to the
// operating system), the adapter filter, and, when two or more addresses
// remain, a short connection race that puts the first address to accept a
// TCP connection in front. The winner is kept for the host, in one table
// for the whole process, for five minutes after its last use, so later
// lookups of that host (through any resolver, to any port) put it first
// without racing.
//
// Threads: an EngineResolver never changes after it is made except its
// once-only resolver set-up; any number of tasks may resolve through it at
// once. `resolve` is awaited from tasks of a Runtime (probes are tasks).

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "engine/dns/dns.hpp"
#include "engine/dns/dns_binding.hpp"
#include "engine/dns/dns_error.hpp"
#include "engine/dns/dns_resolver.hpp"
#include "engine/dns/preferred.hpp"
#include "engine/http/curlmulti.hpp"

namespace tov::dns {

// One entry of a caller's override list.
struct HostOverride {
  std::string host;
  std::vector<IpAddress> addresses; // in the order to use; may be empty
};

// The time name resolution took, added up over the lookups of one request.
// NOTE: stands in for a task-scoped value: Asio's awaitables carry none, so
// the request code opens one and hands it to each lookup it wants counted.
class LookupTime {
public:
  void add(std::chrono::nanoseconds elapsed) { nanos_.fetch_add(elapsed.count(), std::memory_order_relaxed); }
  std::chrono::nanoseconds total() const {
    return std::chrono::nanoseconds(nanos_.load(std::memory_order_relaxed));
  }

private:
  std::atomic<std::int64_t> nanos_{0};
};

// The connection race: addresses started `stagger` apart, all given up
// after `limit`.
struct RaceTiming {
  std::chrono::milliseconds stagger{250};
  std::chrono::milliseconds limit{3000};
};

// Why a lookup failed: a LookupError, or the operating system's own error
// when it was asked directly (the System choice or a local name).
struct ResolveError {
  std::variant<LookupError, SystemLookupError> cause;

  bool cancelled() const;
  std::string message() const;
};

// What a resolver reaches outside itself. A program's resolvers share its
// engine context's (resolver_options_on).
struct EngineResolverOptions {
  // None for DNS over HTTPS: HTTPS choices fail to set up.
  Services services;
  // Tests only: a winners' table of their own, with a clock they move.
  // None (as the program always has it): the process's one table.
  std::shared_ptr<PreferredAddresses> preferred;
  RaceTiming race;
};

class EngineResolver {
public:
  // Copies everything; no network work. `port` is what the operating system
  // is told and what the race connects to.
  static std::shared_ptr<const EngineResolver> create(std::vector<HostOverride> overrides, std::uint16_t port,
                                                      DnsChoice dns, std::vector<Certificate> added_roots,
                                                      BindingRef binding, EngineResolverOptions options = {});

  // The addresses to connect to, best first. A `scope` given gets the time
  // the lookup took once it ends (not when it is stopped); it must outlive
  // the await.
  Task<std::expected<std::vector<IpAddress>, ResolveError>> resolve(std::string_view host, CancelToken token,
                                                                    LookupTime* scope = nullptr) const;

  std::uint16_t port() const { return port_; }

  struct Shared;

private:
  EngineResolver() = default;

  std::unordered_map<std::string, std::vector<IpAddress>> overrides_;
  std::shared_ptr<Shared> shared_;
  std::uint16_t port_ = 443;
};

using EngineResolverRef = std::shared_ptr<const EngineResolver>;

// The resolver of the program's own requests: no overrides, no added roots,
// probes on port 443 whatever the request's scheme.
EngineResolverRef resolver_handle(DnsChoice dns, BindingRef binding, EngineResolverOptions options);

// The options of a program's resolvers: the operating system's resolver and
// hosts file, and DNS over HTTPS through `multi` (its engine context's).
EngineResolverOptions resolver_options_on(std::shared_ptr<http::CurlMulti> multi);

} // namespace tov::dns
