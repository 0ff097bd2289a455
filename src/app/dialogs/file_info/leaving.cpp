#include "app/dialogs/file_info/leaving.hpp"

#include <algorithm>

#include "app/core/actions/move_rename.hpp"
#include "app/core/actions/remove.hpp"
#include "app/core/actions/start.hpp"
#include "app/core/schedule/after_end.hpp"
#include "app/model/task.hpp"
#include "base/log.hpp"

namespace tov::dialogs {
namespace {

void add_record(app::App& app, DialogStates& states, PendingRelocation record) {
  model::Item* item = app.find(record.id);
  if (!item)
    return;
  if (item->runtime.task)
    model::task_stop(*item->runtime.task);
  auto& records = states.open(k_leaving_name, LeavingDownloads{}).records;
  std::erase_if(records, [&](const PendingRelocation& r) { return r.id == record.id && !r.moving; });
  records.push_back(std::move(record));
  remove_left_downloads(app, states);
}

bool is_moving(const app::App& app, std::uint64_t id) {
  return std::ranges::any_of(app.pending_moves, [id](const app::PendingMove& move) { return move.id == id; });
}

// Once moved (or refused, which the move's notice tells): Start goes on.
void arrived(app::App& app, const PendingRelocation& record) {
  model::Item* item = app.find(record.id);
  if (!item || !record.start_after)
    return;
  if (item->status == model::DownloadStatus::complete) {
    app::tell_complete(app, *item);
    return;
  }
  app::start_download(app, record.id, app::OpenStatus::yes);
}

// True when the record is done with.
bool step(app::App& app, PendingRelocation& record) {
  model::Item* item = app.find(record.id);
  if (!item)
    return true;
  if (item->runtime.task)
    return false;
  if (!record.to) {
    app::remove_downloads(app, std::span<const std::uint64_t>(&record.id, 1), app::DeleteFiles::yes);
    log::logger("tolvane::app")->info("file info: {} removed with its files", record.id);
    return true;
  }
  if (!record.moving) {
    record.moving = true;
    if (auto target = app::fit_free_name(app, record.to->parent_path(), record.to->filename().string())) {
      log::logger("tolvane::app")->info("file info: {} moves to its new place", record.id);
      app::start_move(app, record.id, std::move(*target));
    }
  }
  if (is_moving(app, record.id))
    return false;
  app.list_dirty = true;
  arrived(app, record);
  return true;
}

} // namespace

void leave_with_files(app::App& app, DialogStates& states, std::uint64_t id) {
  add_record(app, states, {.id = id});
}

void relocate(app::App& app, DialogStates& states, std::uint64_t id, std::filesystem::path to,
              bool start_after) {
  add_record(app, states, {.id = id, .to = std::move(to), .start_after = start_after});
}

void remove_left_downloads(app::App& app, DialogStates& states) {
  LeavingDownloads* leaving = states.find<LeavingDownloads>(k_leaving_name);
  if (!leaving)
    return;
  std::erase_if(leaving->records, [&](PendingRelocation& record) { return step(app, record); });
  if (leaving->records.empty())
    states.close(k_leaving_name);
}

} // namespace tov::dialogs
