#include "app/model/task_tool.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace tov::model {
namespace {

ToolProgress copy_progress(ToolRunCells& cells) {
  std::lock_guard lock(cells.state_mutex);
  return cells.progress;
}

void mark_stopped(ToolRunCells& cells) {
  std::lock_guard lock(cells.state_mutex);
  cells.progress.state = ToolProgress::Stopped{};
}

// The process leaves its cell under the lock and is ended outside it, so the
// helper layer never waits on a terminating process.
void end_process(ToolRunCells& cells) {
  std::unique_ptr<ChildProcess> process;
  {
    std::lock_guard lock(cells.process_mutex);
    process = std::move(cells.process);
  }
  if (process)
    process->terminate();
}

} // namespace

download::JobSnapshot tool_progress_snapshot(ToolProgress progress, url::Url address) {
  download::JobSnapshot snapshot = new_snapshot(std::move(address));
  std::visit(
      [&](auto& state) {
        using S = std::decay_t<decltype(state)>;
        if constexpr (std::is_same_v<S, ToolProgress::Running>) {
          snapshot.status = download::k_downloading;
        } else if constexpr (std::is_same_v<S, ToolProgress::Done>) {
          snapshot.status = download::k_complete;
          snapshot.final_path = std::move(state.final_path);
        } else if constexpr (std::is_same_v<S, ToolProgress::Failed>) {
          snapshot.status = download::k_failed;
          snapshot.failure = std::move(state.text);
        } else {
          snapshot.status = download::k_stopped;
        }
      },
      progress.state);
  snapshot.size = progress.total;
  snapshot.downloaded = progress.done;
  // A helper run takes up again where it stopped: yt-dlp and gallery-dl
  // keep their part files and skip what is already there.
  snapshot.resumable = download::k_resumable;
  if (progress.total)
    snapshot.segments.emplace_back(0, std::min(progress.done, *progress.total), *progress.total);
  snapshot.log.reserve(progress.messages.size());
  std::uint64_t number = 0;
  for (ToolMessage& message : progress.messages) {
    download::LogEntry entry;
    entry.text = std::move(message.text);
    entry.number = ++number;
    entry.time_low = message.time_low;
    entry.time_high = message.time_high;
    snapshot.log.push_back(std::move(entry));
  }
  return snapshot;
}

void stop_tool_run(ToolRunCells& cells) {
  end_process(cells);
  mark_stopped(cells);
}

VideoTask::VideoTask(url::Url address, std::shared_ptr<ToolRunCells> cells)
    : Task(TaskKind::video), address_(std::move(address)), cells_(std::move(cells)) {}

void VideoTask::stop() {
  mark_stopped(*cells_);
  end_process(*cells_);
}

std::shared_ptr<const download::JobSnapshot> VideoTask::poll() {
  return std::make_shared<const download::JobSnapshot>(
      tool_progress_snapshot(copy_progress(*cells_), address_));
}

GalleryTask::GalleryTask(url::Url address, std::shared_ptr<ToolRunCells> cells)
    : Task(TaskKind::gallery), address_(std::move(address)), cells_(std::move(cells)) {}

void GalleryTask::stop() {
  stop_tool_run(*cells_);
}

std::shared_ptr<const download::JobSnapshot> GalleryTask::poll() {
  return std::make_shared<const download::JobSnapshot>(
      tool_progress_snapshot(copy_progress(*cells_), address_));
}

} // namespace tov::model
