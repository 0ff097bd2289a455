/*
 * Carries each running task's snapshot into its download's record and closes the task once its
 * status is final. poll_downloads asks each task, apply_snapshot copies the values and tells
 * whether the status ends the task, and end_task then sets the outcome and drops the task.
 * mark_task_started must reset the per-run state before a new run, because copy_log skips lines by
 * their number. The completed and failed ids go back to the caller for its follow-ups.
 */
#include "app/core/app/progress.hpp"

#include "app/core/app/errors.hpp"
#include "app/model/category_lookup.hpp"
#include "app/model/datetext.hpp"
#include "app/model/item_log.hpp"
#include "app/model/seen.hpp"
#include "app/model/task.hpp"
#include "base/utf8.hpp"

namespace tov::app {
namespace {

// Windows file time (100 ns units since 1601) of 1970-01-01.
constexpr std::uint64_t k_unix_epoch_filetime = 116'444'736'000'000'000ULL;

// The flag is cleared even when the path is unchanged: from here on the name counts as settled.
// The category is worked out again only if the old name came from the address, so a later rename
// leaves it alone.
void take_final_path(model::Item& item, const std::filesystem::path& final_path) {
  bool name_from_url = item.name_from_url;
  item.name_from_url = false;
  if (final_path == item.dest)
    return;
  item.dest = final_path;
  if (final_path.has_filename()) {
    item.file_name = utf8::sanitized(final_path.filename().native());
    if (name_from_url)
      item.category = model::category_for_file(item.file_name);
  }
}

void copy_log(model::Item& item, const download::JobSnapshot& snapshot) {
  std::uint64_t seen = item.runtime.log_seen;
  for (const auto& line : snapshot.log) {
    if (line.number <= seen)
      continue;
    model::push_log_entry(item.log, log_line_seconds(line), line.text);
    item.runtime.log_seen = line.number;
  }
}

// A job still starting has read nothing yet, not even a resumed download's
// state: its count of 0 says nothing about the bytes on disk.
bool nothing_read_yet(const download::JobSnapshot& snapshot) {
  return snapshot.status == download::k_starting && snapshot.downloaded == 0 && snapshot.segments.empty() &&
         snapshot.connections.empty();
}

} // namespace

std::uint64_t log_line_seconds(const download::LogEntry& line) {
  std::uint64_t filetime = (std::uint64_t{line.time_high} << 32) | line.time_low;
  // Tested before subtracting, since the unsigned difference would wrap. For example,
  // 116444736010000000 is 10,000,000 units past the epoch and gives 1.
  return filetime < k_unix_epoch_filetime ? 0 : (filetime - k_unix_epoch_filetime) / 10'000'000;
}

bool apply_snapshot(model::Item& item, const download::JobSnapshot& snapshot,
                    std::chrono::steady_clock::time_point now) {
  if (snapshot.server)
    item.server = model::to_seen(*snapshot.server);
  // A size the server never told is known at completion: it is the number of bytes received.
  if (snapshot.size)
    item.size = snapshot.size;
  else if (snapshot.status == download::k_complete)
    item.size = snapshot.downloaded;
  if (!nothing_read_yet(snapshot))
    item.downloaded = snapshot.downloaded;
  // While undecided, the record keeps what an earlier run found out.
  if (snapshot.resumable != download::k_undecided)
    item.resumable = snapshot.resumable == download::k_resumable;
  if (snapshot.final_path)
    take_final_path(item, *snapshot.final_path);
  if (item.runtime.speed_meter.take(snapshot, now))
    item.runtime.speed = item.runtime.speed_meter.speed();
  copy_log(item, snapshot);
  // Each pass puts a new constant copy in place, so a reader still holding the previous pointer
  // sees unchanged values.
  item.runtime.progress = std::make_shared<const download::JobSnapshot>(snapshot);
  // Relies on the order of the status values: those that end a task start at k_complete, so a new
  // running status must come before it.
  return snapshot.status >= download::k_complete;
}

void end_task(App& app, model::Item& item, const download::JobSnapshot& snapshot) {
  switch (snapshot.status) {
  case download::k_complete:
    item.status = model::DownloadStatus::complete;
    break;
  case download::k_failed:
    item.status = model::DownloadStatus::error;
    break;
  default:
    item.status = model::DownloadStatus::stopped;
    break;
  }
  // Either branch overwrites the text left by an earlier run.
  if (snapshot.error)
    item.error = errors::user_message(*snapshot.error);
  else
    item.error = snapshot.failure;
  if (item.status == model::DownloadStatus::complete && item.size)
    item.downloaded = *item.size;
  // The earlier copy has been replaced: the file there now is this one.
  if (item.status == model::DownloadStatus::complete)
    item.replaces.reset();
  // Only video runs leave remarks (subtitles); every other kind ends with
  // none. Each remark is logged as well.
  item.runtime.notes = item.runtime.task ? item.runtime.task->take_remarks() : std::vector<std::string>{};
  // The remarks were moved out of the task above, which has to happen before the reset below
  // destroys it.
  for (const auto& remark : item.runtime.notes)
    model::item_log_str(item, remark);
  item.runtime.task.reset();
  item.runtime.speed = 0;
  item.runtime.speed_meter = {};
  app.list_dirty = true;
}

void mark_task_started(App& app, model::Item& item) {
  item.runtime.log_seen = 0;
  item.runtime.speed = 0;
  item.runtime.speed_meter = {};
  item.status = model::DownloadStatus::downloading;
  item.error.reset();
  item.last_try = model::date_text_now();
  app.list_dirty = true;
}

ProgressPass poll_downloads(App& app, std::chrono::steady_clock::time_point now) {
  ProgressPass pass;
  for (auto& item : app.items) {
    if (!item.runtime.task)
      continue;
    auto snapshot = item.runtime.task->poll();
    // No snapshot this time: the record stays as it is, but the task still counts as running.
    if (!snapshot) {
      pass.any_running = true;
      continue;
    }
    if (!apply_snapshot(item, *snapshot, now)) {
      pass.any_running = true;
      continue;
    }
    end_task(app, item, *snapshot);
    // Reads the status end_task has just set; a stopped download goes into neither list.
    if (item.status == model::DownloadStatus::complete)
      pass.completed.push_back(item.id);
    else if (item.status == model::DownloadStatus::error)
      pass.failed.push_back(item.id);
  }
  return pass;
}

} // namespace tov::app
