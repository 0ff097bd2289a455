#include "engine/dns/preferred.hpp"

#include <utility>

namespace tov::dns {

PreferredAddresses::PreferredAddresses(Clock clock) : clock_(std::move(clock)) {}

std::chrono::steady_clock::time_point PreferredAddresses::now() const {
  return clock_ ? clock_() : std::chrono::steady_clock::now();
}

std::optional<IpAddress> PreferredAddresses::usable(const std::string& host) const {
  auto at = now();
  std::optional<Entry> entry;
  {
    std::lock_guard lock(mutex_);
    if (auto it = entries_.find(host); it != entries_.end())
      entry = it->second;
  }
  if (!entry)
    return std::nullopt;
  auto age = std::chrono::duration_cast<std::chrono::seconds>(at - entry->stored);
  if (age >= k_keep_winner)
    return std::nullopt;
  return entry->address;
}

void PreferredAddresses::store(const std::string& host, const IpAddress& address) {
  auto at = now();
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(host, Entry{address, at});
}

std::size_t PreferredAddresses::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

PreferredAddresses& preferred_addresses() {
  // Never destroyed: lookups may still run while statics are torn down.
  static auto* table = new PreferredAddresses();
  return *table;
}

} // namespace tov::dns
