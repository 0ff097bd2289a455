#include "engine/download/job.hpp"

#include "base/spawn_on.hpp"
#include "engine/download/job_shared.hpp"

namespace tov::download {
namespace {

Task<JobOutcome> job_task(JobRequest request, EngineSettings settings, std::shared_ptr<JobShared> shared,
                          CancelToken token, DownloadPath path) {
  JobOutcome outcome = co_await path(std::move(request), std::move(settings), shared, std::move(token));
  record_outcome(*shared, outcome);
  co_return outcome;
}

} // namespace

JobHandle start_job(Runtime& runtime, JobRequest request, EngineSettings settings, DownloadPath path) {
  auto shared = bound_job_shared(runtime, request.address);
  // Set before the task runs: a limit the caller sets once this returns
  // (the limiter turned on while the job starts) is the one that holds.
  shared->limiter.set_rate(settings.speed_limit.value_or(0));
  CancelToken token;
  auto task = spawn_on(runtime, shared->executor(),
                       job_task(std::move(request), std::move(settings), shared, token, std::move(path)));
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

void set_speed_limit(JobShared& shared, std::uint64_t bytes_per_second) {
  // The limiter's rate is an atomic word of its own, read by the workers.
  shared.limiter.set_rate(bytes_per_second);
}

std::uint64_t speed_limit(const JobShared& shared) {
  return shared.limiter.rate();
}

std::shared_ptr<const JobSnapshot> job_snapshot(const JobShared& shared) {
  return shared.latest();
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
