#pragma once
// The link grabber's check of one address: asks it once and leaves the
// outcome in the row's slot ("Online", "Offline (410)", "Needs a login",
// "Busy, try later", or the failure's sentence), then wakes the UI.
//
// Threads: the task runs on the runtime; the slot is shared with the UI,
// which reads it on its next frame.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/runtime.hpp"
#include "engine/download/probe.hpp"

namespace tov::app {

struct LinkCheck {
  enum class Kind : std::uint8_t { answer, gone, needs_login, busy, error };
  Kind kind = Kind::error;
  // answer: what the probe found (its open connection already let go).
  std::optional<std::uint64_t> size = {};
  std::string name = {};
  std::uint16_t status = 0;  // gone: the HTTP status
  std::string sentence = {}; // error: the user's sentence
};

// Empty while the check runs.
struct LinkCheckSlot {
  std::mutex mutex;
  std::optional<LinkCheck> value;
};

LinkCheck link_check_outcome(const std::expected<download::ProbeResult, download::EngineError>& probe);

Task<void> link_check_task(url::Url address, download::HeaderMap headers, download::EngineSettings settings,
                           std::shared_ptr<LinkCheckSlot> slot, std::function<void()> wake);

} // namespace tov::app
