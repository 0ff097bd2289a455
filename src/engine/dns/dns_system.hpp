#pragma once
// Private to engine/dns: only its own files include this header.
// The operating system's resolver (getaddrinfo), run on the runtime's
// blocking pool so that no task thread waits on it.
//
// Threads: `system_lookup` is awaited from tasks of a Runtime; the blocking
// functions run on any thread.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "engine/dns/dns.hpp"

namespace tov::dns {

// The system's error text, or the stop of the caller.
struct SystemLookupError {
  std::string text;
  bool cancelled = false;
  friend bool operator==(const SystemLookupError&, const SystemLookupError&) = default;
};

// A blocking resolver of host names: the system's, or a test's stand-in.
using SystemResolverFn = std::function<std::expected<std::vector<IpAddress>, std::string>(
    const std::string& host, std::uint16_t port)>;

// getaddrinfo for TCP: the address of each answer in the system's order, or
// the system's error text.
std::expected<std::vector<IpAddress>, std::string> getaddrinfo_lookup(const std::string& host,
                                                                      std::uint16_t port);

// Asks `resolver` on the blocking pool. A stop ends the wait at once; the
// system call finishes on its own and its answer is dropped.
Task<std::expected<std::vector<IpAddress>, SystemLookupError>>
system_lookup(std::string host, std::uint16_t port, CancelToken token,
              SystemResolverFn resolver = getaddrinfo_lookup);

} // namespace tov::dns
