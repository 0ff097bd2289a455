#pragma once
// The engine job's progress copy (download::JobSnapshot), which the list
// shows for every kind of running work. The engine's own header is used when
// it is part of the build; until then this declares the members the model
// reads and fills, with the engine's names, so that both agree.

#if __has_include("engine/job.hpp")
#include "engine/job.hpp"
#else

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/url.hpp"

namespace tov::download {

enum JobStatus : std::uint8_t {
  k_starting = 0,
  k_downloading = 1,
  k_verifying = 2,
  k_finishing = 3,
  k_complete = 4,
  k_failed = 5,
  k_stopped = 6,
};

struct LogEntry {
  std::string text;
  std::uint64_t number = 0; // 1 for the first line
  // When it was added, in 100-nanosecond intervals since 1601-01-01 UTC.
  std::uint32_t time_low = 0;
  std::uint32_t time_high = 0;

  std::uint64_t time() const { return std::uint64_t{time_high} << 32 | time_low; }
  friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

struct JobSnapshot {
  std::uint8_t status = k_starting;
  url::Url address;
  std::optional<std::uint64_t> size;
  std::vector<LogEntry> log;
  std::optional<std::filesystem::path> final_path;
  std::optional<std::string> failure;
  std::uint64_t downloaded = 0;
  std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> segments; // start, written, end
};

} // namespace tov::download

#endif

#include <utility>

namespace tov::model {

// A progress copy of `address` with every other member empty: starting, no
// size, nothing done. (The address has no default, so the copy cannot be
// value-initialised.)
inline download::JobSnapshot new_snapshot(url::Url address) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
  return download::JobSnapshot{.status = download::k_starting, .address = std::move(address)};
#pragma GCC diagnostic pop
}

} // namespace tov::model
