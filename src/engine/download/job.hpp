#pragma once
// A download job and what callers see of it. A caller starts a job and gets
// a JobHandle at once; the job runs as one task of the runtime, on a strand
// of its own that its connection workers and state saver share, so that its
// planner and state have one owner and need no lock. Everything the caller
// learns of it comes from the JobSnapshot the job publishes: job_snapshot
// returns the latest. The caller stops the job by stopping the handle's
// token and collects the outcome with wait_job.
//
// Threads: every function here may be called from any thread; start_job
// needs a running Runtime; wait_job is awaited from a task of it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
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
#include "engine/download/engine_settings.hpp"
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

// The status byte of a job; it only moves forward.
enum JobStatus : std::uint8_t {
  k_starting = 0,
  k_downloading = 1,
  k_verifying = 2,
  k_finishing = 3,
  k_complete = 4,
  k_failed = 5,
  k_stopped = 6,
};

// The `resumable` byte of a job.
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

// The job's internal record (job_shared.hpp): its task, workers and saver
// own it; callers only hold it and read its published snapshots.
class JobShared;

// What callers see of a job: an immutable copy the job publishes when its
// status, log or connections change, and at most every 100 ms for its
// counters.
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

// The latest snapshot the job published; any thread, any time.
std::shared_ptr<const JobSnapshot> job_snapshot(const JobShared& shared);

// The job's own speed limit in bytes per second, 0 for none; any thread.
void set_speed_limit(JobShared& shared, std::uint64_t bytes_per_second);
std::uint64_t speed_limit(const JobShared& shared);

// http, https, ftp, ftps and ftpes.
bool scheme_supported(const url::Url& address);

// The address fit for a log line: a password is shown as "****".
std::string address_for_log(const url::Url& address);

} // namespace tov::download
