#pragma once
// Keeping the computer awake while a queue that asks for it runs. The hold
// itself (a logind inhibitor lock here) is taken and let go on a thread of
// its own, "keep-awake", which the owner of the application object drives
// with numbered commands and answers, so that the logic step never waits on
// the system bus. Ids pair answers with commands: a late answer to an
// older command is dropped.
//
// Threads: `KeepAwake` belongs to the application object's owner; the
// system function runs on the "keep-awake" thread only.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "app/core/app/channel.hpp"

namespace tov::model {
struct Queue;
}
namespace tov::app {
struct App;
}

namespace tov::wake {

using MonotonicTime = std::chrono::steady_clock::time_point;

// A reason asks to stay awake; none lets the computer sleep.
struct KeepAwakeCommand {
  std::optional<std::string> reason;
  std::uint64_t id = 0;
};
struct KeepAwakeAck {
  std::uint64_t id = 0;
  bool ok = false;
};
// (reason) -> whether the computer is now held awake with that reason (or
// released, without one).
using KeepAwakeSystem = std::function<bool(const std::optional<std::string>& reason)>;
// Starts `body` on a new thread named `name`; the error when it could not.
using ThreadStarter =
    std::function<std::expected<void, std::string>(const char* name, std::function<void()> body)>;

// Starts a detached thread; nothing joins the "keep-awake" thread, which
// ends once its command sender is gone.
std::expected<void, std::string> start_detached_thread(const char* name, std::function<void()> body);

struct KeepAwake {
  bool pending = false;
  std::uint64_t pending_id = 0;
  std::optional<app::Sender<KeepAwakeCommand>> commands;
  std::optional<app::Receiver<KeepAwakeAck>> answers;
  // Moved into the thread when the thread is made; gone for good when that
  // failed.
  std::optional<KeepAwakeSystem> system;
  std::uint64_t next_id = 0;
  bool held = false;
  bool announced = false;
  std::optional<MonotonicTime> last_failed;
  std::uint32_t attempts = 0;
  ThreadStarter start_thread = start_detached_thread;
};

// Body of the thread "keep-awake": answers each command in order until the
// command channel closes. It does not let go of a hold when it ends.
void keep_awake_loop(app::Receiver<KeepAwakeCommand> commands, app::Sender<KeepAwakeAck> answers,
                     KeepAwakeSystem system);

// How long after a failed attempt the next one waits: 5 s for the first 11
// failures in a row, then a minute.
std::chrono::seconds keep_awake_back_off(std::uint32_t attempts);

// One tick's step for `queue`, the first running queue that asks to keep
// the computer awake (none: nothing asks).
void keep_awake_step(KeepAwake& state, const model::Queue* queue, MonotonicTime now);
// The same, with the queue found in the application object's list.
void keep_awake_step(app::App& app);

struct ReleaseSent {
  bool sent = false;
  std::uint64_t id = 0;
};
ReleaseSent release_keep_awake(KeepAwake& state);

// When the application object ends: lets the computer sleep again and
// waits for the answer at most `wait`.
void keep_awake_shutdown(KeepAwake& state, std::chrono::milliseconds wait = std::chrono::seconds(1));

} // namespace tov::wake
