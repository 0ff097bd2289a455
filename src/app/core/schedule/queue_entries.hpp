#pragma once
// How a queue sees each download of the list, in one small value: whether
// it may start it. The scheduler's queue step takes this snapshot before it
// starts downloads and again after, so that its second look sees what it has
// just started.
//
// Threads: the application object's owner.

#include <cstdint>
#include <unordered_map>

#include "app/core/schedule/wake.hpp"

namespace tov::app {
struct App;
}

namespace tov::queue {

enum class EntryKind : std::uint8_t {
  ready,   // a queue may start it
  held,    // stopped by the user: a queue leaves it alone
  running, // downloading
  done,    // complete, or no longer in the list
  failed,  // ended with an error; `failure` says when last and how often
};

struct EntryState {
  EntryKind kind = EntryKind::done;
  wake::FailureRecord failure{};
  friend bool operator==(const EntryState& a, const EntryState& b) {
    return a.kind == b.kind && a.failure.last == b.failure.last && a.failure.count == b.failure.count;
  }
};

using EntrySnapshot = std::unordered_map<std::uint64_t, EntryState>;

// One entry a download of the list, in one pass over it; changes nothing. A
// failed download with no record of this run (one loaded in error) failed
// 30 seconds before `now` (at `now` while the clock has not yet run that
// long) and never before, so that a queue may try it at once.
EntrySnapshot entry_states(const app::App& app, wake::MonotonicTime now);

// The state of `id`; done when the snapshot does not hold it.
EntryState entry_state(const EntrySnapshot& snapshot, std::uint64_t id);

} // namespace tov::queue
