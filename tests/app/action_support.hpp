#pragma once
// A running task whose progress a test writes: the actions on downloads see
// it as any running work, and the test sees what they asked of it (stop,
// speed limit).

#include <memory>
#include <optional>
#include <vector>

#include "app/model/item.hpp"
#include "app/model/job_progress.hpp"
#include "app/model/task.hpp"

namespace tov::app::test {

class FakeTask final : public model::Task {
public:
  explicit FakeTask(model::TaskKind kind = model::TaskKind::engine_job) : Task(kind) {}

  void stop() override { ++stops; }
  void set_limit(model::SpeedLimit limit) override { limits.push_back(limit); }
  std::shared_ptr<const download::JobSnapshot> poll() override {
    return snapshot ? std::make_shared<const download::JobSnapshot>(*snapshot) : nullptr;
  }

  int stops = 0;
  std::vector<model::SpeedLimit> limits;
  std::optional<download::JobSnapshot> snapshot;
};

inline download::JobSnapshot snapshot_of(std::uint8_t status, std::uint64_t downloaded,
                                         std::optional<std::uint64_t> size = std::nullopt) {
  auto snapshot = model::new_snapshot(url::Url::parse("http://127.0.0.1/f").value());
  snapshot.status = status;
  snapshot.downloaded = downloaded;
  snapshot.size = size;
  return snapshot;
}

// Gives the item a fake running task and returns it.
inline std::shared_ptr<FakeTask> run_fake(model::Item& item,
                                          model::TaskKind kind = model::TaskKind::engine_job) {
  auto task = std::make_shared<FakeTask>(kind);
  item.runtime.task = task;
  item.status = model::DownloadStatus::downloading;
  return task;
}

} // namespace tov::app::test
