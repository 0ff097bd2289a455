#pragma once
// The address watch: while the server is on for every private address (an
// empty listen setting), it looks at the computer's private addresses every
// period, and soon after the kernel announces a change, and restarts the
// server when they are no longer those of its last start. It holds the
// service only weakly, so it never keeps it alive.
//
// Threads: runs on a strand of the runtime; `stop` from any thread.

#include <atomic>
#include <chrono>
#include <memory>

#include "base/runtime.hpp"
#include "platform/unique_fd.hpp"

namespace tov::remote {

class Remote;

inline constexpr std::chrono::seconds k_watch_period{10};
// After an announcement: addresses come in several messages, so look once
// they have settled.
inline constexpr std::chrono::milliseconds k_watch_settle{1500};

class AddressWatch {
public:
  // `announcements` (platform::open_adapter_announcements) is opened by the
  // caller before it reads the addresses it started with, so that a change
  // in between waits in it; empty: the watch looks only every period.
  static std::shared_ptr<AddressWatch> start(Runtime& runtime, std::weak_ptr<Remote> remote,
                                             std::chrono::milliseconds period,
                                             platform::UniqueFd announcements);
  // Ends the watch: it looks no more and never restarts the server. The
  // server calls it under its lock, where the watch checks `stopped`.
  void stop();
  bool stopped() const;

  struct State;
  bool runs(const State& state) const { return state_.get() == &state; }

private:
  explicit AddressWatch(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

} // namespace tov::remote
