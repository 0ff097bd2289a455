/*
 * Runs the part of a frame that draws nothing, in a fixed order: requests, download progress,
 * background work, then the list's hand-off to the saver. A task's snapshots flow into its item
 * through `poll_downloads`, and a final status makes `finish` drop the task, which is how the rest
 * of the code sees that the item no longer runs. The end of a download marks the list dirty, and
 * the hand-off later in the same pass picks that up. `stop_all` waits by repeating the same
 * polling.
 */
#include "app/core/logic_step.hpp"

#include <algorithm>
#include <thread>

#include "app/core/background_step.hpp"
#include "app/core/queue_ops.hpp"
#include "app/core/requests.hpp"
#include "app/core/wake.hpp"
#include "app/model/item_log.hpp"
#include "app/model/task.hpp"
#include "base/log.hpp"

namespace tov::app {
namespace {

using namespace std::chrono_literals;

// The end of a task, as the engine's status byte tells it.
void finish(model::Item& item, const download::JobSnapshot& snapshot) {
  switch (snapshot.status) {
  case download::k_complete:
    item.status = model::DownloadStatus::complete;
    if (snapshot.final_path) {
      item.dest = *snapshot.final_path;
      item.file_name = item.dest.filename().string();
    }
    // A size never learned becomes the bytes received: none with 700 downloaded gives 700, while a
    // known size stays.
    item.size = item.size.value_or(item.downloaded);
    model::item_log(item, "Complete");
    break;
  case download::k_failed:
    item.status = model::DownloadStatus::error;
    // The error's own message wins over the failure text; "failed" stands in when there is
    // neither, so `item.error` is set before the log line reads it.
    item.error = snapshot.error ? snapshot.error->message() : snapshot.failure.value_or("failed");
    model::item_log(item, "Failed: " + *item.error);
    break;
  default:
    item.status = model::DownloadStatus::stopped;
    model::item_log(item, "Stopped");
    break;
  }
  item.runtime.task.reset();
  item.runtime.speed = 0;
}

bool any_running(const App& app) {
  return std::ranges::any_of(app.items, [](const model::Item& item) { return item.runtime.task != nullptr; });
}

} // namespace

void poll_downloads(App& app) {
  auto now = std::chrono::steady_clock::now();
  for (auto& item : app.items) {
    if (!item.runtime.task)
      continue;
    auto snapshot = item.runtime.task->poll();
    if (!snapshot)
      continue;
    if (item.runtime.progress) {
      // Smoothed over the passes, as the list shows it.
      double seconds = std::chrono::duration<double>(now - app.last_poll).count();
      // A zero interval would divide by zero, and a count that fell back would give a false speed,
      // so both give no sample. The first snapshot gives none either, having no earlier one to
      // compare with.
      if (seconds > 0 && snapshot->downloaded >= item.runtime.progress->downloaded) {
        double sample =
            static_cast<double>(snapshot->downloaded - item.runtime.progress->downloaded) / seconds;
        // Example: at speed 1000, 500 bytes in 0.25 seconds are a sample of 2000, and the new
        // speed is 700 + 600 = 1300.
        item.runtime.speed = item.runtime.speed * 0.7 + sample * 0.3;
      }
    }
    if (snapshot->downloaded != item.downloaded || snapshot->size != item.size) {
      item.downloaded = snapshot->downloaded;
      if (snapshot->size)
        item.size = snapshot->size;
    }
    if (snapshot->resumable != download::k_undecided)
      item.resumable = snapshot->resumable == download::k_resumable;
    // Relies on the order of the status values: the final ones are `k_complete` and those above
    // it.
    if (snapshot->status >= download::k_complete) {
      finish(item, *snapshot);
      if (item.status == model::DownloadStatus::error) {
        auto& failure = app.failures[item.id];
        // The right side is built before the assignment, so the old count is read and raised by
        // one together with the new time.
        failure = {app.scheduler_hooks.monotonic(), failure.count + 1};
      }
      app.list_dirty = true;
      item.runtime.progress.reset();
      continue;
    }
    item.runtime.progress = std::move(snapshot);
  }
  // Set after the loop, so that each item's sample is measured over the same span since the
  // previous pass.
  app.last_poll = now;
}

void hand_off_list(App& app) {
  // Taken even when no save is due. The same failure text is logged once, and a successful save
  // clears it so that a later failure is logged again.
  auto outcome = app.saver->take_outcome();
  if (auto* failed = std::get_if<store::SaveFailed>(&outcome)) {
    if (app.last_save_error != failed->text) {
      log::logger("tolvane::app")->warn("the download list could not be saved: {}", failed->text);
      app.last_save_error = failed->text;
    }
  } else if (std::holds_alternative<store::Saved>(outcome)) {
    app.last_save_error.reset();
  }
  auto now = std::chrono::steady_clock::now();
  bool running = any_running(app);
  // Progress alone does not mark the list dirty in `poll_downloads`, so the 30-second rule is what
  // gets the byte counts of long downloads saved.
  bool due = (app.list_dirty && now - app.last_handoff >= 1s) || (running && now - app.last_handoff >= 30s);
  if (!due || !app.list_path)
    return;
  app.last_handoff = now;
  app.list_dirty = false;
  auto bytes = list_bytes(app);
  if (!bytes) {
    if (app.last_save_error != bytes.error())
      log::logger("tolvane::app")->warn("the download list could not be saved: {}", bytes.error());
    app.last_save_error = bytes.error();
    return;
  }
  app.saver->place({*app.list_path, std::move(*bytes)});
}

void stop_all(App& app, std::chrono::milliseconds limit) {
  for (auto& item : app.items)
    if (item.runtime.task)
      model::task_stop(*item.runtime.task);
  auto until = std::chrono::steady_clock::now() + limit;
  // Polls before it looks at the time, so a limit of zero still records what has already ended.
  // Tasks still running at the limit keep their place in their items.
  while (true) {
    poll_downloads(app);
    if (!any_running(app) || std::chrono::steady_clock::now() >= until)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

StepResult app_logic_step(App& app) {
  StepResult result;
  if (app.frame_beat)
    mark_step_start(*app.frame_beat, FrameStep::logic, monotonic_ms());
  if (app.automation && take_requests(app, *app.automation) > 0)
    result.next_pass = 0ms;
  poll_downloads(app);
  result.next_pass = std::min(result.next_pass, background_step(app));
  wake::tick(app);
  hand_off_list(app);
  // Running downloads want a pass every 250 ms for their progress. A dirty list alone wants one
  // within a second, when the hand-off's one-second limit has passed.
  if (any_running(app))
    result.next_pass = std::min(result.next_pass, std::chrono::milliseconds(250));
  else if (app.list_dirty)
    result.next_pass = std::min(result.next_pass, std::chrono::milliseconds(1000));
  return result;
}

} // namespace tov::app
