/*
 * Carries out removals and moves that must wait for a download's task to end. add_record asks the
 * task to stop and queues a record; step_leaving, called again and again, takes each record on
 * once the task is gone and drops it when finished. The caller owns the list, and a move is
 * followed by looking for its id in app.moves.running.
 */
#include "app/core/actions/leaving.hpp"

#include <algorithm>

#include "app/core/actions/free_target.hpp"
#include "app/core/actions/move_rename.hpp"
#include "app/core/actions/remove.hpp"
#include "app/core/actions/start.hpp"
#include "app/core/app/app.hpp"
#include "app/core/schedule/after_end.hpp"
#include "app/model/task.hpp"
#include "base/log.hpp"

namespace tov::app {
namespace {

void add_record(App& app, Leaving& leaving, LeavingDownload record) {
  model::Item* item = app.find(record.id);
  if (!item)
    return;
  if (item->runtime.task)
    model::task_stop(*item->runtime.task);
  // A newer wish replaces one still waiting: relocate, then leave_with_files, ends in removal. A
  // record already moving stays, so its end is still handled.
  std::erase_if(leaving, [&](const LeavingDownload& r) { return r.id == record.id && !r.moving; });
  leaving.push_back(std::move(record));
  // A download without a task needn't wait for the next frame.
  step_leaving(app, leaving);
}

bool is_moving(const App& app, std::uint64_t id) {
  return std::ranges::any_of(app.moves.running, [id](const PendingMove& move) { return move.id == id; });
}

// Once moved (or refused, which the move's notice tells): Start goes on.
void arrived(App& app, const LeavingDownload& record) {
  model::Item* item = app.find(record.id);
  if (!item || !record.start_after)
    return;
  // A finished download is announced instead of started again.
  if (item->status == model::DownloadStatus::complete) {
    tell_complete(app, *item);
    return;
  }
  start_download(app, record.id, OpenStatus::yes);
}

// True when the record is done with.
bool step(App& app, LeavingDownload& record) {
  model::Item* item = app.find(record.id);
  if (!item)
    return true;
  // The task may still be writing its files, so they are left alone until it is gone.
  if (item->runtime.task)
    return false;
  if (!record.to) {
    // A target another download holds (one the window's start could not
    // take) keeps its files: they are that download's.
    if (target_held_by_other(app, record.id, item->dest)) {
      remove_downloads(app, std::span<const std::uint64_t>(&record.id, 1), DeleteFiles::no);
      log::logger("tolvane::app")
          ->info("file info: {} removed; its target is another download's, whose files stay", record.id);
      return true;
    }
    remove_downloads(app, std::span<const std::uint64_t>(&record.id, 1), DeleteFiles::yes);
    log::logger("tolvane::app")->info("file info: {} removed with its files", record.id);
    return true;
  }
  // Entered once per record. Without a free name no move starts, so is_moving is false and the
  // record ends with the files where they were.
  if (!record.moving) {
    record.moving = true;
    if (auto target = fit_free_name(app, record.to->parent_path(), record.to->filename().string())) {
      log::logger("tolvane::app")->info("file info: {} moves to its new place", record.id);
      start_move(app, record.id, std::move(*target));
    }
  }
  if (is_moving(app, record.id))
    return false;
  app.list_dirty = true;
  arrived(app, record);
  return true;
}

} // namespace

void leave_with_files(App& app, Leaving& leaving, std::uint64_t id) {
  add_record(app, leaving, {.id = id});
}

void relocate(App& app, Leaving& leaving, std::uint64_t id, std::filesystem::path to, bool start_after) {
  add_record(app, leaving, {.id = id, .to = std::move(to), .start_after = start_after});
}

void step_leaving(App& app, Leaving& leaving) {
  // The vector is being walked, so nothing that step calls may add to or erase from `leaving`.
  std::erase_if(leaving, [&](LeavingDownload& record) { return step(app, record); });
}

} // namespace tov::app
