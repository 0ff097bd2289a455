#pragma once
// Private to engine/dns: only its own files include this header.
// The addresses that won a connection race, kept for a while so that later
// lookups of the same host and port put them first without racing again.
// Keyed by host AND port (a host's fastest address for one service says
// nothing about another port), and entries older than the keeping time are
// removed, not only ignored, so the table stays as small as the set of hosts
// used in the last few minutes.
//
// Threads: any thread; one short lock per call, never held across a wait.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "engine/dns/dns.hpp"

namespace tov::dns {

// How long a race winner stays first.
inline constexpr std::chrono::seconds k_keep_winner{300};

class PreferredAddresses {
public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // `clock` defaults to the steady clock; tests hand in one they move.
  explicit PreferredAddresses(Clock clock = {}, std::size_t capacity = 4096);

  // The address kept for (host, port) while younger than the keeping time.
  std::optional<IpAddress> usable(const std::string& host, std::uint16_t port);
  // Keeps `address` for (host, port) from now on, replacing any entry.
  void store(const std::string& host, std::uint16_t port, const IpAddress& address);
  std::size_t size() const;

private:
  using Key = std::pair<std::string, std::uint16_t>;
  struct Entry {
    IpAddress address;
    std::chrono::steady_clock::time_point stored;
  };
  std::chrono::steady_clock::time_point now() const;
  void sweep_locked(std::chrono::steady_clock::time_point now);

  Clock clock_;
  std::size_t capacity_;
  mutable std::mutex mutex_;
  std::map<Key, Entry> entries_;
  std::chrono::steady_clock::time_point next_sweep_{};
};

} // namespace tov::dns
