/*
 * Keeps one job's record and hands callers finished snapshots of it. Workers change the state,
 * planner and counters on the owner strand; `publish` then copies them into a new immutable
 * JobSnapshot, which `latest` gives out under a mutex. Record changes are published at once, while
 * counter changes are gathered until a timer fires. The free functions below change the record
 * through its checked accessors and publish before they return, so a caller must not hold
 * half-made changes when calling one.
 */
#include "engine/download/job_shared.hpp"

#include <cassert>
#include <chrono>
#include <cstdlib>

#include <fmt/format.h>

#include "base/log.hpp"
#include "base/spawn_on.hpp"
#include "base/wait.hpp"
#include "engine/download/connection_entry.hpp"

namespace tov::download {
namespace {

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr std::uint64_t k_unix_epoch_in_filetime = 116'444'736'000'000'000;

// The system clock as a count of 100-nanosecond intervals since 1601, the form that `log_line`
// splits into two halves.
std::uint64_t filetime_now() {
  auto since_unix = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  // Nanoseconds divided by 100 give intervals: one second after the 1970 epoch is 1'000'000'000 /
  // 100 = 10'000'000 on top of the constant.
  return k_unix_epoch_in_filetime + static_cast<std::uint64_t>(since_unix.count() / 100);
}

// The timed publication of the counters; the job may be gone by then.
Task<void> publish_later(std::weak_ptr<JobShared> weak) {
  (void)co_await sleep(k_counter_interval, CancelToken());
  // Publishing as a record change also clears `counters_due_`, so the next counter change can
  // schedule a new timer.
  if (auto shared = weak.lock())
    shared->publish(Change::record);
}

} // namespace

// `strand_` points into `executor_`, so `executor_` has to be initialised first, which the member
// order in the class ensures. An executor of another type gives a null `strand_`, and the owner
// check then passes for every caller. The first snapshot is made here so that `latest` has one to
// return before any change.
JobShared::JobShared(url::Url address, asio::any_io_executor owner)
    : executor_(std::move(owner)),
      strand_(executor_ ? executor_.target<JobStrand>() : nullptr), state_{k_starting,   std::move(address),
                                                                           std::nullopt, 0,
                                                                           {},           {},
                                                                           std::nullopt, std::nullopt,
                                                                           std::nullopt, k_undecided} {
  published_ = std::make_shared<const JobSnapshot>(make_snapshot());
}

// The pointer goes first because it refers to the strand held inside `executor_`. With both
// cleared, `on_owner` accepts any caller and counter changes are published at once.
void JobShared::unbind() {
  strand_ = nullptr;
  executor_ = {};
}

std::shared_ptr<JobShared> bound_job_shared(Runtime& runtime, url::Url address) {
  auto shared = std::make_shared<JobShared>(std::move(address), runtime.make_strand());
  // The runtime's threads have ended when its stop hooks run: nothing else
  // touches the record's strand by then.
  runtime.at_stop(shared, [weak = std::weak_ptr<JobShared>(shared)] {
    if (auto job = weak.lock())
      job->unbind();
  });
  return shared;
}

bool JobShared::on_owner() const {
  return strand_ == nullptr || strand_->running_in_this_thread();
}

// `given` counts only while no cell is set; a later call with another cell gets the first one
// back, so the job keeps one cell throughout.
std::shared_ptr<server::ServerCell> JobShared::server_cell(std::shared_ptr<server::ServerCell> given) {
  assert(on_owner() && "the job's record is touched on its strand only");
  if (!cell_)
    cell_ = given ? std::move(given) : server::new_server_cell();
  return cell_;
}

JobState& JobShared::state() {
  assert(on_owner() && "the job's state is touched on its strand only");
  return state_;
}

std::optional<planner::Planner>& JobShared::plan() {
  assert(on_owner() && "the job's planner is touched on its strand only");
  return planner_;
}

// A record publication carries the current counters too, so it settles a due counter change as
// well. For counters, the first change starts the timer and the following ones return early; their
// values are read when the timer fires, not when they were reported.
void JobShared::publish(Change change) {
  if (change == Change::record) {
    counters_due_ = false;
    publish_now();
    return;
  }
  if (counters_due_)
    return;
  std::weak_ptr<JobShared> weak = weak_from_this();
  Runtime* runtime = Runtime::current();
  // A record not held by a shared_ptr has an expired weak pointer, and a timed task could not find
  // it again.
  if (!strand_ || !runtime || weak.expired()) {
    // No strand to come back to: callers see the change at once.
    publish_now();
    return;
  }
  counters_due_ = true;
  // The timer holds only a weak pointer, so a pending publication does not keep a finished job
  // alive.
  detach_on(*runtime, executor_, publish_later(std::move(weak)));
}

std::shared_ptr<const JobSnapshot> JobShared::latest() const {
  std::lock_guard lock(published_mutex_);
  return published_;
}

// With a planner, the downloaded total is the sum of committed minus origin over the slots, plus
// the buffered bytes. Slots from 0 committed to 40 and from 100 committed to 130, with 5 bytes
// buffered, give 40 + 30 + 5 = 75. Without a planner the single-stream count stands.
JobSnapshot JobShared::make_snapshot() const {
  const JobState& s = state_;
  JobSnapshot snap{
      .status = s.status,
      .address = s.address,
      .size = s.size,
      .connections = s.connections,
      .log = s.log,
      .final_path = s.final_path,
      .failure = s.failure,
      .error = s.error,
      .resumable = s.resumable,
      .downloaded = s.single_stream_bytes,
      .segments = {},
      .server = std::nullopt,
  };
  if (cell_)
    snap.server = server::server_info(*cell_);
  if (planner_) {
    std::uint64_t confirmed = 0;
    snap.segments.reserve(planner_->slots.size());
    for (const auto& slot : planner_->slots) {
      confirmed += slot.committed - slot.origin;
      snap.segments.emplace_back(slot.origin, slot.committed, slot.end);
    }
    snap.downloaded = confirmed + buffered;
  }
  return snap;
}

void JobShared::publish_now() {
  assert(on_owner() && "the job publishes from its strand only");
  // The copy is built before the lock is taken, so readers do not wait while the log and segments
  // are copied.
  auto next = std::make_shared<const JobSnapshot>(make_snapshot());
  std::lock_guard lock(published_mutex_);
  published_ = std::move(next);
}

planner::Planner& running_planner(JobShared& shared) {
  auto& plan = shared.plan();
  // This check is made in release builds too, unlike the asserts: going on would read an empty
  // optional.
  if (!plan) {
    log::logger("engine::job")->error("planner exists while workers run");
    std::abort();
  }
  return *plan;
}

// `log_line` publishes by itself, so callers may briefly see the last line with the old status; a
// snapshot with the final status already holds that line.
void record_outcome(JobShared& shared, const JobOutcome& outcome) {
  if (outcome)
    log_line(shared, fmt::format("Complete: {}", path_text(outcome->path)));
  else if (outcome.error().is<EngineError::Cancelled>())
    log_line(shared, "Stopped");
  else
    log_line(shared, fmt::format("Failed: {}", outcome.error().message()));

  JobState& state = shared.state();
  if (outcome) {
    state.final_path = outcome->path;
    state.status = k_complete;
  } else if (outcome.error().is<EngineError::Cancelled>()) {
    state.status = k_stopped;
  } else {
    state.failure = outcome.error().message();
    state.error = outcome.error();
    state.status = k_failed;
  }
  shared.publish(Change::record);
}

// Numbers go on from the last entry, so they keep rising when old lines are dropped, and a reader
// can tell which lines are new. The first line of an empty log is 1.
void log_line(JobShared& shared, std::string text) {
  std::uint64_t time = filetime_now();
  auto& log = shared.state().log;
  std::uint64_t number = log.empty() ? 1 : log.back().number + 1;
  // Room is made before the append: at exactly the limit, size - limit + 1 is 1, so one old line
  // leaves and the log ends at the limit again.
  if (log.size() >= k_log_limit)
    log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(log.size() - k_log_limit + 1));
  // The low 32 bits of the time come first, then the high 32 bits.
  log.push_back(LogEntry{std::move(text), number, static_cast<std::uint32_t>(time),
                         static_cast<std::uint32_t>(time >> 32)});
  shared.publish(Change::record);
}

void log_text(JobShared& shared, std::string_view text) {
  log_line(shared, std::string(text));
}

void set_status(JobShared& shared, std::uint8_t status) {
  shared.state().status = status;
  shared.publish(Change::record);
}

void post_status(JobShared& shared, std::uint8_t status) {
  if (!shared.executor()) {
    set_status(shared, status);
    return;
  }
  // The handler holds a shared pointer, so the record lives until the status is set; a bound
  // record must therefore be owned by a shared_ptr.
  asio::post(shared.executor(), [job = shared.shared_from_this(), status] { set_status(*job, status); });
}

void set_resumable(JobShared& shared, std::uint8_t resumable) {
  shared.state().resumable = resumable;
  shared.publish(Change::record);
}

void mark_downloading(JobShared& shared, const std::filesystem::path& target,
                      std::optional<std::uint64_t> size, bool ranges) {
  JobState& state = shared.state();
  state.status = k_downloading;
  state.final_path = target;
  state.size = size;
  // Only the presence of the size matters: a known size of 0 without ranges is still undecided.
  state.resumable = ranges ? k_resumable : size ? k_undecided : k_not_resumable;
  shared.publish(Change::record);
}

void connection_done(JobShared& shared, std::uint32_t id) {
  set_connection_state(shared, id, ConnectionState{ConnectionState::Kind::done, std::nullopt, 0, {}});
}

void connection_failed(JobShared& shared, std::uint32_t id, const EngineError& error) {
  set_connection_state(shared, id, ConnectionState{ConnectionState::Kind::error, error, 0, {}});
}

void connection_limited(JobShared& shared, std::uint32_t id, std::string host, std::uint32_t allowed) {
  set_connection_state(
      shared, id, ConnectionState{ConnectionState::Kind::limited, std::nullopt, allowed, std::move(host)});
}

// Publishes as a counter change, so many workers ending together cost one snapshot per interval.
void release_slot(JobShared& shared, std::uint32_t worker) {
  planner::release_slot(running_planner(shared), worker);
  shared.publish(Change::counters);
}

std::uint64_t busy_slots(JobShared& shared) {
  std::uint64_t held = 0;
  for (const auto& slot : running_planner(shared).slots)
    held += slot.owned ? 1 : 0;
  return held;
}

bool first_worker_busy(JobShared& shared) {
  // `owner` counts only with `owned` set; otherwise a free slot holding 0 would pass for worker
  // 0's.
  for (const auto& slot : running_planner(shared).slots)
    if (slot.owned && slot.owner == 0)
      return true;
  return false;
}

} // namespace tov::download
