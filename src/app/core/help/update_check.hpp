#pragma once
// Whether a newer release of the program exists: the latest-release feed is
// asked on the runtime and the outcome handed to the UI thread through a
// result slot; the release's version is compared with the program's own.
//
// Threads: start_update_check from the UI thread (it never waits); the task
// runs on the runtime; the slot is taken on the UI thread.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/core/app/result_slot.hpp"
#include "base/runtime.hpp"
#include "engine/download/engine_settings.hpp"

namespace tov::help {

// A newer release: its version (the tag without leading "v"), the day it
// was published ("2025-03-14"), its notes in Markdown, its web page and its
// files (name, download address) in the feed's order.
struct UpdateInfo {
  std::string version;
  std::string date;
  std::string notes;
  std::string url;
  std::vector<std::pair<std::string, std::string>> assets;
  friend bool operator==(const UpdateInfo&, const UpdateInfo&) = default;
};

struct CheckPending {
  friend bool operator==(const CheckPending&, const CheckPending&) = default;
};
struct CheckLatest {
  friend bool operator==(const CheckLatest&, const CheckLatest&) = default;
};
struct CheckFailed {
  std::string text;
  friend bool operator==(const CheckFailed&, const CheckFailed&) = default;
};
using CheckOutcome = std::variant<CheckPending, CheckLatest, UpdateInfo, CheckFailed>;

// Empty while the check runs; then its one outcome (never pending).
using CheckSlot = app::ResultSlot<CheckOutcome>;

// The numbers of a version ("0.5.3-rc1": 0, 5, 3) and whether it is stable
// (it holds no "-"). A piece that is empty, not a decimal number (a leading
// "+" is taken) or too large for 64 bits reads as 0.
struct ParsedVersion {
  std::vector<std::uint64_t> numbers;
  bool stable = true;
};
ParsedVersion parse_version(std::string_view text);

// Whether `offered` is newer than `running`: the longer list padded with
// zeros, the first difference decides; equal numbers only when the offered
// one is stable and the running one is not.
bool is_newer(std::string_view offered, std::string_view running);

// The outcome of a feed's answer (its bytes) against the running version:
// latest, the newer release, or failed when it is no JSON or names no
// version ("the release has no version"). Members of the wrong type read
// as empty; assets without a text name and address are left out.
CheckOutcome outcome_of_feed(std::string_view bytes, std::string_view running);

// The feed's address: the program's release source (a test build may move
// it to a local fake).
std::string update_feed_address();

// The task: asks the feed, stores exactly one outcome, then calls `wake`.
Task<void> check_for_update(download::EngineSettings settings, CheckSlot slot, std::function<void()> wake);

// Makes a slot, starts the check on `runtime` and gives the slot.
CheckSlot start_update_check(Runtime& runtime, download::EngineSettings settings, std::function<void()> wake);

} // namespace tov::help
