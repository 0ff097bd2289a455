#include "app/model/task.hpp"

#include <utility>

namespace tov::model {

EngineJobTask::EngineJobTask(std::shared_ptr<EngineJob> job)
    : Task(TaskKind::engine_job), job_(std::move(job)) {}

void EngineJobTask::stop() {
  job_->cancel();
}

void EngineJobTask::set_limit(SpeedLimit limit) {
  job_->store_speed_limit(limit.value_or(0));
}

SpeedLimit EngineJobTask::current_limit() const {
  const std::uint64_t limit = job_->speed_limit();
  return limit == 0 ? std::nullopt : SpeedLimit(limit);
}

std::shared_ptr<const download::JobSnapshot> EngineJobTask::poll() {
  return job_->snapshot();
}

} // namespace tov::model
