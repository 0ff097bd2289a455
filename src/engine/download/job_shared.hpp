#pragma once
// Private to engine/download: only its own files include this header.
// A job's internal record: its status record (JobState), its planner, its
// own limiter and the counters its workers keep. The job's task makes one
// strand; its connection workers and its state saver run on that strand too
// (disk work goes to the blocking pool and comes back to it), so the strand
// is the record's single owner and nothing here takes a lock. Callers read
// the JobSnapshot it publishes (job.hpp).
//
// Threads: everything here on the owner strand, except `latest` (any
// thread). The owner is the strand start_job or resume_job bound; an unbound
// record (built by hand, as tests do) is owned by whoever uses it, one task
// at a time. Debug builds check the owner in `state` and `plan`.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/runtime.hpp"
#include "base/url.hpp"
#include "engine/core/engine_error.hpp"
#include "engine/core/limiter.hpp"
#include "engine/download/job.hpp"
#include "engine/download/planner.hpp"
#include "engine/net/server.hpp"

namespace tov::download {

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

// The strand type the runtime makes.
using JobStrand = asio::strand<asio::io_context::executor_type>;

// How soon a change reaches the callers: at once, or with the next
// publication of the counters (at most every k_counter_interval).
enum class Change : std::uint8_t { record, counters };

inline constexpr std::chrono::milliseconds k_counter_interval{100};

class JobShared : public std::enable_shared_from_this<JobShared> {
public:
  // Owned by `owner` when it is a strand of the runtime's (see above).
  explicit JobShared(url::Url address, asio::any_io_executor owner = {});
  JobShared(const JobShared&) = delete;
  JobShared& operator=(const JobShared&) = delete;

  // The job's strand; empty for an unbound record.
  const asio::any_io_executor& executor() const { return executor_; }
  // Lets go of the strand (bound_job_shared, as the runtime stops): the
  // record is unbound from then on.
  void unbind();
  // Whether the caller may touch the record: on the owner strand, or any
  // caller of an unbound record.
  bool on_owner() const;

  // The job's server cell: the first call fills it (with `given`, or a new
  // cell), later calls return the same cell.
  std::shared_ptr<server::ServerCell> server_cell(std::shared_ptr<server::ServerCell> given = nullptr);

  // The status record. After a change, `publish` says how soon callers see it.
  JobState& state();
  // Present while a transfer over ranges runs.
  std::optional<planner::Planner>& plan();

  limiter::Limiter limiter;
  std::uint64_t best_speed = 0;
  std::uint64_t buffered = 0; // received by workers, not yet written
  bool saving = false;        // a full save of the state file is under way

  // Publishes a snapshot now for a `record` change; for `counters`, with
  // the next timed publication (scheduled on the owner strand when none is).
  void publish(Change change);
  // The latest published snapshot; any thread.
  std::shared_ptr<const JobSnapshot> latest() const;

private:
  JobSnapshot make_snapshot() const;
  void publish_now();

  asio::any_io_executor executor_;
  const JobStrand* strand_ = nullptr; // inside executor_
  JobState state_;
  std::optional<planner::Planner> planner_;
  std::shared_ptr<server::ServerCell> cell_;
  bool counters_due_ = false; // a timed publication is scheduled

  mutable std::mutex published_mutex_; // held for a pointer copy only
  std::shared_ptr<const JobSnapshot> published_;
};

// A record owned by a new strand of `runtime`. It lets go of the strand when
// the runtime stops: a caller may hold the record longer than the runtime
// lives, and a strand must not outlive its io_context. Any thread.
std::shared_ptr<JobShared> bound_job_shared(Runtime& runtime, url::Url address);

// What the job task does with the path's outcome: the log line first
// ("Complete: {}", "Stopped", "Failed: {}"), then the final status.
void record_outcome(JobShared& shared, const JobOutcome& outcome);

// Appends a log line (dropping the oldest past 50).
void log_line(JobShared& shared, std::string text);
void log_text(JobShared& shared, std::string_view text);

void set_status(JobShared& shared, std::uint8_t status);
void set_resumable(JobShared& shared, std::uint8_t resumable);
// From a blocking job: the status is set on the job's strand, ahead of the
// job's own resumption (at once for an unbound record).
void post_status(JobShared& shared, std::uint8_t status);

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
planner::Planner& running_planner(JobShared& shared);
void release_slot(JobShared& shared, std::uint32_t worker);
std::uint64_t busy_slots(JobShared& shared);
bool first_worker_busy(JobShared& shared);

} // namespace tov::download
