#pragma once
// Video and gallery downloads: runs of the external helper programs. The
// helper layer shares two cells with the model: the run's progress (state,
// amounts, messages) and the helper's child process while one runs. Each
// cell has its own mutex, and no code here holds both at once.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/model/task.hpp"
#include "base/url.hpp"

namespace tov::model {

struct ToolMessage {
  std::string text;
  // When it was written, in 100-nanosecond intervals since 1601-01-01 UTC.
  std::uint32_t time_low = 0;
  std::uint32_t time_high = 0;
  friend bool operator==(const ToolMessage&, const ToolMessage&) = default;
};

// A helper run's progress copy.
struct ToolProgress {
  struct Running {};
  struct Done {
    std::filesystem::path final_path;
  };
  struct Failed {
    std::string text;
  };
  struct Stopped {};

  std::variant<Running, Done, Failed, Stopped> state = Running{};
  std::optional<std::uint64_t> total; // bytes
  std::uint64_t done = 0;
  std::vector<ToolMessage> messages;
};

// The helper program's child process, as the helper layer keeps it.
class ChildProcess {
public:
  virtual ~ChildProcess() = default;
  // Ends the process and closes every handle kept with it.
  virtual void terminate() = 0;
};

// The two cells of one helper run, shared with the helper layer.
struct ToolRunCells {
  std::mutex state_mutex;
  ToolProgress progress; // guarded by state_mutex
  std::mutex process_mutex;
  std::unique_ptr<ChildProcess> process; // guarded by process_mutex; null once it ended
};

// The list's progress copy of a helper run: running 1, done 4 (with the
// final path), failed 5 (with the text), stopped 6; one segment [0, total]
// when the total is known; the messages as log lines numbered from 1.
download::JobSnapshot tool_progress_snapshot(ToolProgress progress, url::Url address);

// The helper layer's stop of a run: takes the process out, ends it, then
// marks the run stopped.
void stop_tool_run(ToolRunCells& cells);

// A video download. Stopping marks the run stopped first, so that the end
// of the process is not read as a failure, then ends the process.
class VideoTask final : public Task {
public:
  VideoTask(url::Url address, std::shared_ptr<ToolRunCells> cells);

  void stop() override;
  void set_limit(SpeedLimit) override {} // the helper programs take no limit from here
  std::shared_ptr<const download::JobSnapshot> poll() override;

  const std::shared_ptr<ToolRunCells>& cells() const { return cells_; }

private:
  url::Url address_;
  std::shared_ptr<ToolRunCells> cells_;
};

class GalleryTask final : public Task {
public:
  GalleryTask(url::Url address, std::shared_ptr<ToolRunCells> cells);

  void stop() override;
  void set_limit(SpeedLimit) override {}
  std::shared_ptr<const download::JobSnapshot> poll() override;

  const std::shared_ptr<ToolRunCells>& cells() const { return cells_; }

private:
  url::Url address_;
  std::shared_ptr<ToolRunCells> cells_;
};

} // namespace tov::model
