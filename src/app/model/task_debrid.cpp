#include "app/model/task_debrid.hpp"

#include <utility>

namespace tov::model {

DebridTask::DebridTask(std::shared_ptr<DebridShared> shared, CancelToken cancel)
    : Task(TaskKind::debrid), shared_(std::move(shared)), cancel_(std::move(cancel)) {}

// The job is used outside the lock: cancelling runs its stop callbacks, which
// may reach the debrid layer and take this lock themselves.
std::shared_ptr<EngineJob> DebridTask::job() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->job;
}

void DebridTask::stop() {
  cancel_.stop();
  if (std::shared_ptr<EngineJob> engine_job = job())
    engine_job->cancel();
}

void DebridTask::set_limit(SpeedLimit limit) {
  if (std::shared_ptr<EngineJob> engine_job = job())
    engine_job->store_speed_limit(limit.value_or(0));
}

std::shared_ptr<const download::JobSnapshot> DebridTask::poll() {
  if (std::shared_ptr<EngineJob> engine_job = job())
    return engine_job->snapshot();
  return nullptr;
}

DebridActivity DebridTask::activity() const {
  std::lock_guard lock(shared_->mutex);
  return {shared_->phase, shared_->progress, shared_->finished, shared_->service};
}

} // namespace tov::model
