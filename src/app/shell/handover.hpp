#pragma once
// A window-mode start first offers its request to a program already running
// on the data folder; only when none takes it does this start become the
// running program. The start switches (with any number of leading "/" or
// "-", in any ASCII case) make the request.
//
// Threads: the main thread, before any other thread exists.

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "ipc/client.hpp"
#include "ipc/envelope.hpp"
#include "platform/unique_fd.hpp"

namespace tov::handover {

// None when no argument was recognised.
std::optional<ipc::Envelope> start_request(std::span<const std::string> args);

// "/updated" in any ASCII case, anywhere: a start by the updater.
bool is_updater_start(std::span<const std::string> args);

// What the start goes on with.
struct Running {
  platform::UniqueFd lock;
  std::optional<ipc::Envelope> request;
};
struct EndStart {}; // the process ends with success
// The data folder cannot be used (not another instance's): the start ends
// with this reason.
struct FolderUnusable {
  std::string reason;
};
// The running program answered, and did not take the request (a window name
// it does not know, a refused address), or no program took it in time: the
// start ends with this reason.
struct NotTaken {
  std::string reason;
};

// The ways out of the process, handed in so a test can stand in for them.
struct Hooks {
  // Delivered, or why not: `not_running` when no program took the line yet.
  std::function<std::expected<void, ipc::ChannelError>(const ipc::Envelope&)> hand_over;
  std::function<std::optional<platform::UniqueFd>()> take_lock; // none: held elsewhere, or see below
  // Asked when take_lock gave none: why the data folder cannot be used, or
  // none when another instance holds the lock. Unset: always the latter.
  std::function<std::optional<std::string>()> unusable;
  std::function<void(std::chrono::milliseconds)> sleep;
  std::function<std::chrono::steady_clock::time_point()> now;
};
Hooks real_hooks();

// Hands over, waits for the lock or gives up, as the start's rules say.
std::variant<Running, EndStart, FolderUnusable, NotTaken> decide(std::span<const std::string> args,
                                                                 const Hooks& hooks);

} // namespace tov::handover
