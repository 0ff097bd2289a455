#pragma once
// The running work of a download (`Item::runtime.task`) and its control: stop
// it, change its speed limit, copy its progress for the list. Five kinds of
// work run for a download; each is one class derived from Task (engine job
// here; video and gallery in task_tool, torrent in task_torrent, debrid
// transfer in task_debrid), holding the handles its subsystem shares with
// the model.
//
// Threads: stop, set_limit and poll run on the UI thread (logic step and
// dialogs). None of them waits for the work: stopping only signals, and the
// next poll sees the stopped state once the work has ended.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/model/job_progress.hpp"

namespace tov::model {

// Bytes per second; none: no limit.
using SpeedLimit = std::optional<std::uint64_t>;

enum class TaskKind : std::uint8_t { engine_job, video, gallery, torrent, debrid };

struct Task {
  explicit Task(TaskKind kind) : kind_(kind) {}
  virtual ~Task() = default;
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  TaskKind kind() const { return kind_; }

  // Signals the work to stop and returns at once; repeating it is harmless.
  virtual void stop() = 0;
  // Applies the limit where this kind of work takes one; otherwise nothing.
  virtual void set_limit(SpeedLimit limit) = 0;
  // The upload limit, for work that shares what it downloads (a torrent).
  virtual void set_upload_limit(SpeedLimit) {}
  // The download limit the work runs with now; none without one (or for
  // work that takes none).
  virtual SpeedLimit current_limit() const { return std::nullopt; }
  // The work's latest progress; null when there is none to read.
  virtual std::shared_ptr<const download::JobSnapshot> poll() = 0;
  // The remarks of a finished run, taken once when the task ends (a video's
  // subtitle outcomes); none for most kinds of work.
  virtual std::vector<std::string> take_remarks() { return {}; }

private:
  TaskKind kind_;
};

// The operations under their model names.
inline void task_stop(Task& task) {
  task.stop();
}
inline void task_set_limit(Task& task, SpeedLimit limit) {
  task.set_limit(limit);
}
inline void task_set_upload_limit(Task& task, SpeedLimit limit) {
  task.set_upload_limit(limit);
}

// What a started engine job gives its controller (the engine's JobHandle:
// its cancellation token and the speed-limit word its limiter reads).
// Any thread.
class EngineJob {
public:
  virtual ~EngineJob() = default;
  // Asks the job to stop; it ends by itself and records its state.
  virtual void cancel() = 0;
  // Bytes per second; 0 is the engine's value for no limit.
  virtual void store_speed_limit(std::uint64_t bytes_per_second) = 0;
  // The limit stored last, read back; 0 for none.
  virtual std::uint64_t speed_limit() const = 0;
  // The latest snapshot the job published.
  virtual std::shared_ptr<const download::JobSnapshot> snapshot() = 0;
};

class EngineJobTask final : public Task {
public:
  explicit EngineJobTask(std::shared_ptr<EngineJob> job);

  void stop() override;
  // An absent limit and a limit of 0 both reach the job as 0: no limit.
  void set_limit(SpeedLimit limit) override;
  SpeedLimit current_limit() const override;
  std::shared_ptr<const download::JobSnapshot> poll() override;

  const std::shared_ptr<EngineJob>& job() const { return job_; }

private:
  std::shared_ptr<EngineJob> job_;
};

} // namespace tov::model
