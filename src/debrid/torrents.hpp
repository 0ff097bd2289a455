#pragma once
// A torrent or magnet link carried out by a debrid service's cloud: the link
// is sent to the account's service, the service is asked every few seconds
// how far it is, its finished files are downloaded one after the other by
// engine jobs into the download's folder, and the transfer is removed from
// the service's list. The task and the download's owner share one record.
//
// Threads: transfer_task runs as one task of the runtime; the owner reads
// and stops it from any thread through TransferShared, whose mutex is held
// only to read or replace fields, never across a wait.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "base/url.hpp"
#include "debrid/accounts.hpp"
#include "debrid/torrent_calls.hpp"
#include "engine/download/engine_settings.hpp"
#include "engine/download/job.hpp"

namespace tov::debrid {

struct TransferLogLine {
  std::chrono::system_clock::time_point time;
  std::string text;
  friend bool operator==(const TransferLogLine&, const TransferLogLine&) = default;
};

// The transfer's log keeps its latest lines only: a transfer of many files
// whose jobs each log a screenful must not grow without end.
inline constexpr std::size_t k_transfer_log_limit = 1000;

// Where the service is with the torrent.
struct CloudProgress {
  bool in_cloud = false;         // false before and after the cloud phase
  std::optional<float> fraction; // in the cloud: none when unknown
  friend bool operator==(const CloudProgress&, const CloudProgress&) = default;
};

// The engine job of the file being downloaded now.
struct RunningJob {
  std::shared_ptr<download::JobShared> shared;
  CancelToken cancel; // stopping it stops the job
};

struct TransferShared {
  std::mutex mutex;
  // Guarded by mutex:
  std::optional<std::uint64_t> size; // the files' total, once known and not 0
  std::optional<download::ServiceFault> error;
  std::deque<TransferLogLine> log;     // at most k_transfer_log_limit lines
  std::uint64_t log_dropped = 0;       // older lines let go
  std::optional<std::string> transfer; // the service's id, once it took the link
  std::optional<std::string> failure;  // the sentence of `error`
  std::optional<std::filesystem::path> final_path;
  CloudProgress cloud;
  std::string service; // display name; empty without an account
  std::uint64_t done = 0;
  // Bytes of the file whose job ended unfinished (stopped or failed): on
  // disk beside its resume state, for the next start to go on from.
  std::uint64_t partial = 0;
  std::optional<RunningJob> job;
  // The failing file job's own lines, its "Failed: ..." line among them,
  // are in `log`: the failure is told already.
  bool failure_told = false;
  std::uint8_t status = 0; // the engine's job codes: 0 running; 4 complete, 5 failed, 6 stopped
};

struct TransferArgs {
  // For each file's job; their context is the engine the jobs run in.
  download::EngineSettings settings;
  std::string magnet;
  std::filesystem::path folder;
  std::chrono::milliseconds interval{5000};
  // None: no signed-in account has the download's account id.
  std::shared_ptr<const LiveAccount> account;
  std::shared_ptr<TransferShared> shared;
  CancelToken cancel;
};

namespace torrents {

// Appends a line stamped with the wall clock, letting the oldest go past the
// limit.
void log_line(TransferShared& shared, std::string text);

// A service's file path as a relative path of plain names: split at "/" and
// "\", parts trimmed, empty and "." parts dropped, each made a safe file
// name with a leading dot made "_"; none when a part is ".." or nothing is
// left.
std::optional<std::filesystem::path> safe_relative_path(std::string_view text);

// The engine's request for one cloud file: to exactly `path`, or into `folder`
// under the engine's name when `path` is empty.
download::JobRequest file_job_request(url::Url address, const std::filesystem::path& path,
                                      const std::filesystem::path& folder);

// "{service} is downloading the torrent: {text}, {percent}%", the percent in
// steps of ten.
std::string progress_line(std::string_view service, const InProgress& progress);

// The transfer itself; the outcome is not yet recorded.
Task<std::expected<void, DebridError>> run_transfer(TransferArgs& args);

// Runs the transfer and records its outcome in the shared record.
Task<void> transfer_task(TransferArgs args);

} // namespace torrents

} // namespace tov::debrid
