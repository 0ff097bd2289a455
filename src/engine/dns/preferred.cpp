#include "engine/dns/preferred.hpp"

#include <algorithm>

namespace tov::dns {

namespace {

// Expired entries are swept at most this often (and whenever the table is
// full), so a store costs a map insertion, not a scan.
constexpr std::chrono::seconds k_sweep_every{30};

} // namespace

PreferredAddresses::PreferredAddresses(Clock clock, std::size_t capacity)
    : clock_(std::move(clock)), capacity_(std::max<std::size_t>(capacity, 1)) {}

std::chrono::steady_clock::time_point PreferredAddresses::now() const {
  return clock_ ? clock_() : std::chrono::steady_clock::now();
}

std::optional<IpAddress> PreferredAddresses::usable(const std::string& host, std::uint16_t port) {
  auto at = now();
  std::lock_guard lock(mutex_);
  auto it = entries_.find(Key{host, port});
  if (it == entries_.end())
    return std::nullopt;
  if (at - it->second.stored >= k_keep_winner) {
    entries_.erase(it);
    return std::nullopt;
  }
  return it->second.address;
}

void PreferredAddresses::store(const std::string& host, std::uint16_t port, const IpAddress& address) {
  auto at = now();
  std::lock_guard lock(mutex_);
  if (at >= next_sweep_ || entries_.size() >= capacity_)
    sweep_locked(at);
  auto it = entries_.find(Key{host, port});
  if (it == entries_.end() && entries_.size() >= capacity_) {
    // Full of live entries: the oldest gives way.
    auto oldest = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
      return a.second.stored < b.second.stored;
    });
    entries_.erase(oldest);
  }
  entries_.insert_or_assign(Key{host, port}, Entry{address, at});
}

std::size_t PreferredAddresses::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void PreferredAddresses::sweep_locked(std::chrono::steady_clock::time_point at) {
  std::erase_if(entries_, [&](const auto& entry) { return at - entry.second.stored >= k_keep_winner; });
  next_sweep_ = at + k_sweep_every;
}

} // namespace tov::dns
