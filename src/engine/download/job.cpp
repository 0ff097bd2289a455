#include "engine/download/job.hpp"

#include <chrono>
#include <cstdlib>

#include <fmt/format.h>

#include "base/log.hpp"
#include "engine/download/connection_entry.hpp"

namespace tov::download {
namespace {

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr std::uint64_t k_unix_epoch_in_filetime = 116'444'736'000'000'000;

std::uint64_t filetime_now() {
  auto since_unix = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return k_unix_epoch_in_filetime + static_cast<std::uint64_t>(since_unix.count() / 100);
}

planner::Planner& present_planner(JobShared& shared) {
  if (!shared.planner) {
    log::logger("engine::job")->error("planner exists while workers run");
    std::abort();
  }
  return *shared.planner;
}

Task<JobOutcome> job_task(JobRequest request, EngineSettings settings, std::shared_ptr<JobShared> shared,
                          CancelToken token, DownloadPath path) {
  JobOutcome outcome = co_await path(std::move(request), std::move(settings), shared, std::move(token));
  record_outcome(*shared, outcome);
  co_return outcome;
}

} // namespace

std::shared_ptr<server::ServerCell> JobShared::server_cell(std::shared_ptr<server::ServerCell> given) {
  std::lock_guard lock(cell_mutex_);
  if (!cell_)
    cell_ = given ? std::move(given) : server::new_server_cell();
  return cell_;
}

std::shared_ptr<server::ServerCell> JobShared::server_cell_if_any() const {
  std::lock_guard lock(cell_mutex_);
  return cell_;
}

JobHandle start_job(Runtime& runtime, JobRequest request, EngineSettings settings, DownloadPath path) {
  auto shared = std::make_shared<JobShared>(request.address);
  CancelToken token;
  auto task =
      runtime.spawn(job_task(std::move(request), std::move(settings), shared, token, std::move(path)));
  return JobHandle{std::move(shared), std::move(token), std::move(task)};
}

Task<JobOutcome> wait_job(JobHandle handle) {
  auto result = co_await handle.task.wait();
  if (result)
    co_return std::move(*result);
  if (result.error().kind() == WaitErrorKind::panicked)
    co_return std::unexpected(EngineError::io(Error("job panicked: " + result.error().detail())));
  co_return std::unexpected(EngineError(EngineError::Cancelled{}));
}

void record_outcome(JobShared& shared, const JobOutcome& outcome) {
  if (outcome)
    log_line(shared, fmt::format("Complete: {}", path_text(outcome->path)));
  else if (outcome.error().is<EngineError::Cancelled>())
    log_line(shared, "Stopped");
  else
    log_line(shared, fmt::format("Failed: {}", outcome.error().message()));

  std::lock_guard lock(shared.state_mutex);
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
}

JobSnapshot job_snapshot(JobShared& shared) {
  std::optional<JobSnapshot> snap;
  {
    std::lock_guard lock(shared.state_mutex);
    const JobState& s = shared.state();
    snap.emplace(JobSnapshot{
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
    });
  }
  if (auto cell = shared.server_cell_if_any())
    snap->server = server::server_info(*cell);
  {
    std::lock_guard lock(shared.planner_mutex);
    if (shared.planner) {
      std::uint64_t confirmed = 0;
      snap->segments.reserve(shared.planner->slots.size());
      for (const auto& slot : shared.planner->slots) {
        confirmed += slot.committed - slot.origin;
        snap->segments.emplace_back(slot.origin, slot.committed, slot.end);
      }
      snap->downloaded = confirmed + shared.buffered.load(std::memory_order_relaxed);
    }
  }
  return std::move(*snap);
}

void log_line(JobShared& shared, std::string text) {
  std::uint64_t time = filetime_now();
  std::lock_guard lock(shared.state_mutex);
  auto& log = shared.state().log;
  std::uint64_t number = log.empty() ? 1 : log.back().number + 1;
  if (log.size() >= k_log_limit)
    log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(log.size() - k_log_limit + 1));
  log.push_back(LogEntry{std::move(text), number, static_cast<std::uint32_t>(time),
                         static_cast<std::uint32_t>(time >> 32)});
}

void log_text(JobShared& shared, std::string_view text) {
  log_line(shared, std::string(text));
}

void set_status(JobShared& shared, std::uint8_t status) {
  std::lock_guard lock(shared.state_mutex);
  shared.state().status = status;
}

void mark_downloading(JobShared& shared, const std::filesystem::path& target,
                      std::optional<std::uint64_t> size, bool ranges) {
  std::lock_guard lock(shared.state_mutex);
  JobState& state = shared.state();
  state.status = k_downloading;
  state.final_path = target;
  state.size = size;
  state.resumable = ranges ? k_resumable : size ? k_undecided : k_not_resumable;
}

void connection_done(JobShared& shared, std::uint32_t id) {
  std::lock_guard lock(shared.state_mutex);
  connection_entry(shared.state(), id).state =
      ConnectionState{ConnectionState::Kind::done, std::nullopt, 0, {}};
}

void connection_failed(JobShared& shared, std::uint32_t id, const EngineError& error) {
  std::lock_guard lock(shared.state_mutex);
  connection_entry(shared.state(), id).state = ConnectionState{ConnectionState::Kind::error, error, 0, {}};
}

void connection_limited(JobShared& shared, std::uint32_t id, std::string host, std::uint32_t allowed) {
  std::lock_guard lock(shared.state_mutex);
  connection_entry(shared.state(), id).state =
      ConnectionState{ConnectionState::Kind::limited, std::nullopt, allowed, std::move(host)};
}

void release_slot(JobShared& shared, std::uint32_t worker) {
  std::lock_guard lock(shared.planner_mutex);
  planner::release_slot(present_planner(shared), worker);
}

std::uint64_t busy_slots(JobShared& shared) {
  std::lock_guard lock(shared.planner_mutex);
  std::uint64_t held = 0;
  for (const auto& slot : present_planner(shared).slots)
    held += slot.owned ? 1 : 0;
  return held;
}

bool first_worker_busy(JobShared& shared) {
  std::lock_guard lock(shared.planner_mutex);
  for (const auto& slot : present_planner(shared).slots)
    if (slot.owned && slot.owner == 0)
      return true;
  return false;
}

bool scheme_supported(const url::Url& address) {
  std::string_view scheme = address.scheme();
  return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "ftps" || scheme == "ftpes";
}

std::string address_for_log(const url::Url& address) {
  if (!address.password())
    return address.serialize();
  url::Url masked = address;
  (void)masked.set_password("****");
  return masked.serialize();
}

} // namespace tov::download
