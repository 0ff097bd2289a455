#pragma once
// A transfer through a debrid service's cloud: the service fetches the file
// first, then an engine job downloads it. Until that job exists, a limit has
// nothing to act on and a stop only cancels the transfer.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "app/model/task.hpp"
#include "base/cancel.hpp"

namespace tov::model {

// The transfer's state, shared with the debrid layer that updates it.
struct DebridShared {
  std::mutex mutex;
  // Guarded by mutex:
  std::uint8_t phase = 0; // 1: progress known; 2: handing over, no activity to show
  float progress = 0;     // 0 to 1
  bool finished = false;
  std::string service;            // display name
  std::shared_ptr<EngineJob> job; // the final file's download, once started
};

// A copy of what the activity text reads.
struct DebridActivity {
  std::uint8_t phase = 0;
  float progress = 0;
  bool finished = false;
  std::string service;
};

class DebridTask final : public Task {
public:
  DebridTask(std::shared_ptr<DebridShared> shared, CancelToken cancel);

  // Cancels the transfer, then the engine job it started, if any.
  void stop() override;
  // Reaches the engine job of the final file, when there is one.
  void set_limit(SpeedLimit limit) override;
  // The engine job's progress; none while the cloud still works.
  std::shared_ptr<const download::JobSnapshot> poll() override;

  DebridActivity activity() const;
  const std::shared_ptr<DebridShared>& shared() const { return shared_; }

private:
  std::shared_ptr<EngineJob> job() const;

  std::shared_ptr<DebridShared> shared_;
  CancelToken cancel_;
};

} // namespace tov::model
