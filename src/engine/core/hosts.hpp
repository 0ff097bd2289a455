#pragma once
// Learned per-host connection limits. Some servers accept only a few
// connections from one client and refuse the others; the engine remembers,
// per host, how many connections were working when a refusal came, and for
// ten minutes starts new downloads from that host with no more than that.
// A limit counts only once a second refusal confirmed it.
//
// One table per process, shared by the application and every job. Any
// thread: each operation holds the table's mutex for its whole (short) run
// and takes no other lock meanwhile. Callers count their working connections
// under the planner's mutex and release it before calling in here.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/clock.hpp"

namespace tov::hosts {

// An entry applies while less than this has passed since its last refusal.
inline constexpr std::chrono::seconds k_entry_life{600};
// Refusals needed before a limit is used.
inline constexpr std::uint32_t k_confirmations = 2;

struct HostLimit {
  clock::Instant updated; // the last refusal noted
  std::uint32_t limit = 0;
  std::uint32_t seen = 0; // refusals within the entry's current life
};

struct Noted {
  std::uint32_t limit = 0;
  std::uint32_t seen = 0;
  bool confirmed() const { return seen >= k_confirmations; }
  friend bool operator==(const Noted&, const Noted&) = default;
};

struct HostEntry {
  std::string host;
  std::uint32_t limit = 0;
  friend bool operator==(const HostEntry&, const HostEntry&) = default;
};

class HostLimitTable {
public:
  // The clock must outlive the table.
  explicit HostLimitTable(const clock::Clock& clock = clock::steady()) : clock_(clock) {}
  HostLimitTable(const HostLimitTable&) = delete;
  HostLimitTable& operator=(const HostLimitTable&) = delete;

private:
  friend Noted note_refusal(HostLimitTable&, std::string_view, std::uint32_t);
  friend void note_working(HostLimitTable&, std::string_view, std::uint32_t);
  friend std::optional<std::uint32_t> known_limit(HostLimitTable&, std::string_view);
  friend std::vector<HostEntry> recent_entries(const HostLimitTable&);

  bool fresh(const HostLimit& entry, clock::Instant now) const;

  const clock::Clock& clock_;
  mutable std::mutex mutex_;
  // Keyed by the host as the address parser gives it (lower-case names,
  // bracketed IPv6); ordered, so the entries come out sorted by host.
  std::map<std::string, HostLimit, std::less<>> entries_;
};

// A server refused a connection in a way taken for a connection limit while
// `working` connections of the job worked (owned slots that progressed; 0
// counts as 1). Answers the entry after the update; when it is confirmed the
// worker takes its limit as the job's.
Noted note_refusal(HostLimitTable& table, std::string_view host, std::uint32_t working);

// Raises a known host's limit to `working` connections seen working at once.
// Creates no entry and does not renew one.
void note_working(HostLimitTable& table, std::string_view host, std::uint32_t working);

// The confirmed, fresh limit of a host. A stale entry is removed.
std::optional<std::uint32_t> known_limit(HostLimitTable& table, std::string_view host);

// Every confirmed, fresh entry, sorted by host: what the Options window shows.
std::vector<HostEntry> recent_entries(const HostLimitTable& table);

// How many connections a ranged download starts.
struct WorkerPlan {
  std::uint32_t cap = 1;    // most connections allowed
  std::uint32_t wanted = 1; // connections to start
  // For the job's log when a learned limit lowered the cap:
  // "{host} allows {limit} connection(s) (learned)".
  std::optional<std::string> log_line;
};

// `configured` brought into 1..128 (0 counts as 1), lowered to a learned
// limit below it; then one connection per started 64 KiB of the file, at
// least 1 and at most the cap.
WorkerPlan plan_workers(std::string_view host, std::uint32_t configured, std::optional<std::uint32_t> learned,
                        std::uint64_t size);

} // namespace tov::hosts
