#pragma once
// Private to engine/dns: only its own files include this header.
// The addresses that won a connection race, kept so that later lookups of
// the same host put them first without racing again. The program has one
// table (preferred_addresses), shared by every resolver whatever its DNS
// choice, adapter or port, and keyed by the lower-cased host name alone: a
// host's address that answered quickly for one service is the best guess
// for its others too. An entry is used while younger than the keeping time
// and renewed by each use; an older one is only ignored (the next race
// stores over it). Nothing is ever removed: the table holds one entry per
// host raced in the process's life.
//
// Threads: any; the lock is held for one read or one store, never across a
// wait.

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/dns/dns.hpp"

namespace tov::dns {

// How long a race winner stays first.
inline constexpr std::chrono::seconds k_keep_winner{300};

class PreferredAddresses {
public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // `clock` defaults to the steady clock; tests hand in one they move.
  explicit PreferredAddresses(Clock clock = {});

  // The address kept for `host` while less than the keeping time (in whole
  // seconds) has passed since it was stored.
  std::optional<IpAddress> usable(const std::string& host) const;
  // Keeps `address` for `host` from now on, replacing any entry.
  void store(const std::string& host, const IpAddress& address);
  // Entries, used or not.
  std::size_t size() const;

private:
  struct Entry {
    IpAddress address;
    std::chrono::steady_clock::time_point stored;
  };
  std::chrono::steady_clock::time_point now() const;

  Clock clock_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

// The process's table: made empty on first use, never dropped (a lookup
// still running at exit may use it).
PreferredAddresses& preferred_addresses();

} // namespace tov::dns
