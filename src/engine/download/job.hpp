#pragma once
// A download job and its status record. A caller starts a job and gets a
// JobHandle at once; the job runs as one task of the runtime and everything
// the caller learns of it comes from its JobShared record: the mutex-guarded
// JobState (status, size, connections, log, final path, error) and a few
// atomic counters. The caller polls it with job_snapshot, stops the job by
// stopping the handle's token, and collects the outcome with wait_job.
//
// Threads: every function here may be called from any thread; each takes
// one lock of JobShared at a time and only for a copy or an update, never
// across a wait. start_job needs a running Runtime; wait_job is awaited from
// a task of it.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "base/url.hpp"
#include "engine/core/engine_error.hpp"
#include "engine/core/limiter.hpp"
#include "engine/download/engine_settings.hpp"
#include "engine/download/planner.hpp"
#include "engine/net/server.hpp"

namespace tov::download {

// Where the file goes: a folder (the engine names the file) or an exact path.
struct Destination {
  enum class Kind : std::uint8_t { folder = 0, file = 1 };
  Kind kind = Kind::folder;
  std::filesystem::path path;

  static Destination folder(std::filesystem::path p) { return {Kind::folder, std::move(p)}; }
  static Destination file(std::filesystem::path p) { return {Kind::file, std::move(p)}; }
  friend bool operator==(const Destination&, const Destination&) = default;
};

using HeaderMap = std::vector<std::pair<std::string, std::string>>;

struct JobRequest {
  Destination destination;
  HeaderMap headers; // sent with every request of the job
  url::Url address;  // may carry a sign-in; never logged or stored whole
};

// The status byte of JobState; it only moves forward.
enum JobStatus : std::uint8_t {
  k_starting = 0,
  k_downloading = 1,
  k_verifying = 2,
  k_finishing = 3,
  k_complete = 4,
  k_failed = 5,
  k_stopped = 6,
};

// The `resumable` byte of JobState.
enum Resumable : std::uint8_t { k_not_resumable = 0, k_resumable = 1, k_undecided = 2 };

struct ConnectionState {
  enum class Kind : std::uint8_t { connecting, receiving, retrying, done, error, limited };
  Kind kind = Kind::connecting;
  std::optional<EngineError> error; // retrying and error
  std::uint32_t allowed = 0;        // limited
  std::string host;                 // limited

  friend bool operator==(const ConnectionState&, const ConnectionState&) = default;
};

struct ConnectionEntry {
  ConnectionState state;
  std::uint32_t id = 0; // from 0; shown plus one
  std::uint64_t downloaded = 0;
  std::uint64_t speed = 0; // bytes per second; 0 while connecting

  friend bool operator==(const ConnectionEntry&, const ConnectionEntry&) = default;
};

struct LogEntry {
  std::string text;
  std::uint64_t number = 0; // 1 for the job's first line; keeps counting past dropped lines
  // When it was added, in 100-nanosecond intervals since 1601-01-01 UTC.
  std::uint32_t time_low = 0;
  std::uint32_t time_high = 0;

  std::uint64_t time() const { return std::uint64_t{time_high} << 32 | time_low; }
  friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

inline constexpr std::size_t k_log_limit = 50;

struct JobState {
  std::uint8_t status = k_starting;
  url::Url address;
  std::optional<std::uint64_t> size;
  std::uint64_t single_stream_bytes = 0;
  std::vector<ConnectionEntry> connections;
  std::vector<LogEntry> log; // oldest first, at most k_log_limit
  std::optional<std::filesystem::path> final_path;
  std::optional<std::string> failure;
  std::optional<EngineError> error;
  std::uint8_t resumable = k_undecided;
};

// The record shared by a job's task, its workers and its callers.
class JobShared {
public:
  explicit JobShared(url::Url address)
      : state_{k_starting,   std::move(address), std::nullopt, 0,          {}, {},
               std::nullopt, std::nullopt,       std::nullopt, k_undecided} {}
  JobShared(const JobShared&) = delete;
  JobShared& operator=(const JobShared&) = delete;

  // The job's server cell: the first call fills it (with `given`, or a new
  // cell), later calls return the same cell.
  std::shared_ptr<server::ServerCell> server_cell(std::shared_ptr<server::ServerCell> given = nullptr);
  // The cell when it was filled; null before.
  std::shared_ptr<server::ServerCell> server_cell_if_any() const;

  // Present while a transfer over ranges runs.
  std::mutex planner_mutex;
  std::optional<planner::Planner> planner;

  limiter::Limiter limiter;
  std::atomic<std::uint64_t> best_speed{0};
  std::atomic<std::uint64_t> buffered{0};
  std::atomic<bool> saving{false};

  // The status record: lock state_mutex around every use of state().
  std::mutex state_mutex;
  JobState& state() { return state_; }

private:
  JobState state_;
  mutable std::mutex cell_mutex_;
  std::shared_ptr<server::ServerCell> cell_;
};

struct JobSnapshot {
  std::uint8_t status = k_starting;
  url::Url address;
  std::optional<std::uint64_t> size;
  std::vector<ConnectionEntry> connections;
  std::vector<LogEntry> log;
  std::optional<std::filesystem::path> final_path;
  std::optional<std::string> failure;
  std::optional<EngineError> error;
  std::uint8_t resumable = k_undecided;
  // Confirmed bytes plus buffered ones over ranges; the single stream's count otherwise.
  std::uint64_t downloaded = 0;
  std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> segments; // start, written, end
  std::optional<server::ServerReport> server;
};

struct Completed {
  std::filesystem::path path;
  std::uint64_t size = 0;
  friend bool operator==(const Completed&, const Completed&) = default;
};
using JobOutcome = std::expected<Completed, EngineError>;

struct JobHandle {
  std::shared_ptr<JobShared> shared;
  CancelToken cancel; // stopping it stops the job
  JoinHandle<JobOutcome> task;
};

// The download path a job runs: HTTP or FTP for an address, or the resume of
// a stored download. It reports everything through `shared` and its result.
using DownloadPath = std::move_only_function<Task<JobOutcome>(JobRequest, EngineSettings,
                                                              std::shared_ptr<JobShared>, CancelToken)>;

// Makes the job's record and token and starts its task on `runtime`: the
// task runs `path`, then writes the final log line and status. Nothing has
// been sent when this returns.
JobHandle start_job(Runtime& runtime, JobRequest request, EngineSettings settings, DownloadPath path);

// The job's outcome once its task ended; Cancelled for a task that was
// dropped (the runtime stopped). A task that failed by an exception gives Io
// with "job panicked: " and what it threw.
Task<JobOutcome> wait_job(JobHandle handle);

// A copy of the job's status; any thread, any time.
JobSnapshot job_snapshot(JobShared& shared);

// What the job task does with the path's outcome: the log line first
// ("Complete: {}", "Stopped", "Failed: {}"), then the final status, each
// under its own hold of the state mutex.
void record_outcome(JobShared& shared, const JobOutcome& outcome);

// Appends a log line (dropping the oldest past 50).
void log_line(JobShared& shared, std::string text);
void log_text(JobShared& shared, std::string_view text);

void set_status(JobShared& shared, std::uint8_t status);

// Status downloading, the target as final path, the size, and resumable 1
// with ranges, else 2 when the size is known, else 0.
void mark_downloading(JobShared& shared, const std::filesystem::path& target,
                      std::optional<std::uint64_t> size, bool ranges);

// The entry of connection `id` (appended as connecting when missing).
void connection_done(JobShared& shared, std::uint32_t id);
void connection_failed(JobShared& shared, std::uint32_t id, const EngineError& error);
void connection_limited(JobShared& shared, std::uint32_t id, std::string host, std::uint32_t allowed);

// Planner accessors for the workers; the planner must be present while they
// run (its absence is a broken invariant and aborts).
void release_slot(JobShared& shared, std::uint32_t worker);
std::uint64_t busy_slots(JobShared& shared);
bool first_worker_busy(JobShared& shared);

// http, https, ftp, ftps and ftpes.
bool scheme_supported(const url::Url& address);

// The address fit for a log line: a password is shown as "****".
std::string address_for_log(const url::Url& address);

} // namespace tov::download
