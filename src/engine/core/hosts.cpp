/*
 * Keeps a mutex-guarded map from host to the connection count a server seemed to allow, and turns
 * a learned count into the size of a new download's worker set. Refusals create, renew and confirm
 * entries, while connections seen working can only raise a limit already there. Readers get
 * nothing until an entry is both confirmed and fresh. Planning touches no table: its caller passes
 * in the learned limit.
 */
#include "engine/core/hosts.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

namespace tov::hosts {
namespace {

constexpr std::uint32_t k_most_connections = 128;
constexpr std::uint64_t k_bytes_per_connection = 65'536;

} // namespace

// An entry stamped later than now counts as fresh; one aged exactly 600 seconds is stale.
bool HostLimitTable::fresh(const HostLimit& entry, clock::Instant now) const {
  return now < entry.updated || now - entry.updated < k_entry_life;
}

Noted note_refusal(HostLimitTable& table, std::string_view host, std::uint32_t working) {
  std::uint32_t observed = std::max<std::uint32_t>(working, 1);
  std::lock_guard lock(table.mutex_);
  clock::Instant now = table.clock_.now();
  auto it = table.entries_.find(host);
  // A new entry starts with seen at 0 and is fresh at age zero, so the else branch below counts
  // this refusal as its first.
  if (it == table.entries_.end())
    it = table.entries_.emplace(std::string(host), HostLimit{now, observed, 0}).first;
  HostLimit& entry = it->second;
  // A stale entry starts over: its old limit is dropped, even if higher, and confirmation begins
  // again.
  if (!table.fresh(entry, now)) {
    entry.limit = observed;
    entry.seen = 1;
  } else {
    entry.limit = std::max(entry.limit, observed);
    // Stops at the maximum, since wrapping to 0 would make a confirmed limit unconfirmed.
    if (entry.seen < std::numeric_limits<std::uint32_t>::max())
      ++entry.seen;
  }
  entry.updated = now;
  return {entry.limit, entry.seen};
}

void note_working(HostLimitTable& table, std::string_view host, std::uint32_t working) {
  std::lock_guard lock(table.mutex_);
  auto it = table.entries_.find(host);
  if (it != table.entries_.end() && it->second.limit < working)
    it->second.limit = working;
}

std::optional<std::uint32_t> known_limit(HostLimitTable& table, std::string_view host) {
  std::lock_guard lock(table.mutex_);
  auto it = table.entries_.find(host);
  if (it == table.entries_.end())
    return std::nullopt;
  if (!table.fresh(it->second, table.clock_.now())) {
    table.entries_.erase(it);
    return std::nullopt;
  }
  // The unconfirmed entry stays, so that the next refusal can confirm it.
  if (it->second.seen < k_confirmations)
    return std::nullopt;
  return it->second.limit;
}

std::vector<HostEntry> recent_entries(const HostLimitTable& table) {
  std::vector<HostEntry> out;
  std::lock_guard lock(table.mutex_);
  clock::Instant now = table.clock_.now();
  for (const auto& [host, entry] : table.entries_)
    if (entry.seen >= k_confirmations && table.fresh(entry, now))
      out.push_back({host, entry.limit});
  return out;
}

WorkerPlan plan_workers(std::string_view host, std::uint32_t configured, std::optional<std::uint32_t> learned,
                        std::uint64_t size) {
  WorkerPlan plan;
  plan.cap = std::clamp<std::uint32_t>(configured, 1, k_most_connections);
  if (learned && *learned < plan.cap) {
    // A limit is at least 1 by construction; keep the cap usable regardless.
    plan.cap = std::max<std::uint32_t>(*learned, 1);
    plan.log_line = fmt::format("{} allows {} connection(s) (learned)", host, *learned);
  }
  // Rounds up without adding to size, which could overflow. 65,537 bytes make 2 blocks; an empty
  // file makes 0, which the clamp lifts to 1.
  std::uint64_t blocks = size / k_bytes_per_connection + (size % k_bytes_per_connection != 0 ? 1 : 0);
  plan.wanted = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(blocks, 1, plan.cap));
  return plan;
}

} // namespace tov::hosts
