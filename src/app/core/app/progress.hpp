#pragma once
// The progress of running downloads: once per pass each task's snapshot is
// written into its download's record, and a task that completed, failed or
// stopped ends: the download gets its final status and error sentence and
// loses its task.
//
// Threads: the application object's owner. Each snapshot is copied under the
// job's own short lock; no lock is held while the record changes.

#include <chrono>
#include <cstdint>
#include <vector>

#include "app/core/app/app.hpp"
#include "engine/download/job.hpp"

namespace tov::app {

// What one pass found: the downloads that completed and failed in it (list
// order), and whether any download still has a task.
struct ProgressPass {
  std::vector<std::uint64_t> completed;
  std::vector<std::uint64_t> failed;
  bool any_running = false;
};

// Writes the snapshot into the record (server, size, bytes, resumable, final
// path, rate, log lines, the snapshot itself); true when its status ends the
// task (complete, failed, stopped).
bool apply_snapshot(model::Item& item, const download::JobSnapshot& snapshot,
                    std::chrono::steady_clock::time_point now);

// The end of the task: final status, error sentence, notes; the task is
// dropped.
void end_task(App& app, model::Item& item, const download::JobSnapshot& snapshot);

// A download whose task has just been set running: its log lines are
// numbered from 1 again, its speed starts afresh, it shows Downloading and
// its last try is now.
void mark_task_started(App& app, model::Item& item);

ProgressPass poll_downloads(App& app,
                            std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// Seconds since 1970 of a log line's Windows file time; 0 before 1970.
std::uint64_t log_line_seconds(const download::LogEntry& line);

} // namespace tov::app
