/*
 * Carries a move from the user's request to the new path in the list, over several calls. The
 * dialog functions note the ids in `app.moves` and open a picker; take_move_answers collects the
 * answer and passes paths to start_move. That either refuses, rewrites the path in the list at
 * once, or starts a worker whose outcome poll_moves applies later, so both of these have to be
 * called repeatedly. Between the calls a download is kept as an id and looked up again, because it
 * may leave the list or start running meanwhile.
 */
#include "app/core/actions/move_rename.hpp"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "app/core/actions/move_partial.hpp"
#include "app/core/actions/pickers.hpp"
#include "app/core/actions/start.hpp"
#include "app/core/app/app.hpp"
#include "app/core/app/asks.hpp"
#include "app/core/requests/request_check.hpp"
#include "app/model/item_log.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view k_title = "Move/Rename";
// These two names tie each picker to its answer in take_move_answers. They must differ, or a
// single file's new path would be read as a folder for many.
constexpr std::string_view k_single_picker = "app-move-rename";
constexpr std::string_view k_many_picker = "app-move-many";

// A bare "a.zip" has no parent path and gives ".", so the pickers get a non-empty start folder.
fs::path folder_of(const model::Item& item) {
  return item.dest.has_parent_path() ? item.dest.parent_path() : fs::path(".");
}

// Several downloads: the test hook answers without a dialog.
void start_folder_picker(App& app, platform::DialogRequest request) {
  // The answer is filed under the same picker name as a real dialog's, so take_move_answers
  // handles both alike.
  if (const char* to = std::getenv("TOV_TEST_MOVE_TO")) {
    app::pick_file_async(app.pickers, k_many_picker, [to = fs::path(to)] { return std::optional(to); });
    return;
  }
  start_picker(app, k_many_picker, std::move(request));
}

void move_many_into(App& app, const fs::path& folder) {
  // Emptying the shared list first means one answer is carried out once, and the next selection
  // starts clean.
  auto ids = std::exchange(app.moves.picked_many, {});
  bool refused = false;
  std::set<fs::path> taken;
  const naming::ReservedPaths none;
  for (auto id : ids) {
    model::Item* item = app.find(id);
    if (!item)
      continue;
    // Tested again here because move_or_rename keeps the whole selection, and a download may have
    // started while the picker was open. With three picked and one running, two go on and a single
    // notice follows the loop.
    if (!is_movable(*item)) {
      refused = true;
      continue;
    }
    // Without this, a file already in the folder would meet its own name there and be given
    // another one.
    if (folder_of(*item) == folder)
      continue;
    // `taken` lives across the whole loop because finished files move later on workers: when two
    // downloads are both called "a.zip", the disk does not yet show the first one's new place.
    fs::path target =
        free_name_in_set(folder, item->file_name, taken, app.engine ? app.engine->reserved_paths() : none);
    start_move(app, id, std::move(target));
  }
  app.list_dirty = true;
  if (refused)
    show_notice(app, move_refusal_text());
}

} // namespace

bool is_movable(const model::Item& item) {
  return !item.runtime.task && (item.status == model::DownloadStatus::complete || item.downloaded == 0);
}

Notice move_refusal_text() {
  return {std::string(k_title),
          std::string(i18n::tr("Only a finished download, or one not started yet, can be moved. Stop it and "
                               "finish it first."))};
}

void move_rename_dialog(App& app, std::uint64_t id) {
  const model::Item* item = app.find(id);
  if (!item)
    return;
  if (!is_movable(*item)) {
    show_notice(app, move_refusal_text());
    return;
  }
  // The save picker's answer carries a path but no download, so the id has to be kept here until
  // take_move_answers pairs them.
  app.moves.picked = id;
  platform::DialogRequest request{.kind = platform::DialogKind::save_file,
                                  .title = std::string(i18n::tr(k_title)),
                                  .start_folder = folder_of(*item),
                                  .file_name = item->file_name};
  start_picker(app, k_single_picker, std::move(request));
}

void move_or_rename(App& app, std::span<const std::uint64_t> ids) {
  const model::Item* first = nullptr;
  // One movable download is enough to open the picker, and the first one found sets its start
  // folder.
  for (auto id : ids) {
    const model::Item* item = app.find(id);
    if (item && is_movable(*item)) {
      first = item;
      break;
    }
  }
  if (!first) {
    show_notice(app, move_refusal_text());
    return;
  }
  // Keeps the ids that cannot move too, so that move_many_into can tell the user about them.
  app.moves.picked_many.assign(ids.begin(), ids.end());
  start_folder_picker(app, {.kind = platform::DialogKind::folder,
                            .title = std::string(i18n::tr(k_title)),
                            .start_folder = folder_of(*first)});
}

void apply_moved_path(model::Item& item, const fs::path& new_path) {
  // A path ending in a separator has no last component; the old file name then stays and `dest`
  // alone changes.
  if (new_path.has_filename()) {
    // The displayed name is made valid UTF-8, while `dest` keeps the path's exact bytes so the
    // file can still be opened.
    std::string name = utf8::sanitized(new_path.filename().native());
    // A move to another folder under the same name leaves the flag as it was; a different name no
    // longer comes from the address.
    if (name != item.file_name)
      item.name_from_url = false;
    item.file_name = std::move(name);
  }
  item.dest = new_path;
}

void start_move(App& app, std::uint64_t id, fs::path new_path) {
  model::Item* item = app.find(id);
  if (!item || new_path == item->dest)
    return;
  // The program's own files are never a download's, whoever moves it.
  if (auto refused = program_folder_refusal(new_path)) {
    const std::string why(i18n::tr(*refused));
    model::item_log(*item, i18n::format_named(i18n::tr("Not moved: {error}"), {{"error", why}}));
    show_notice(app, {std::string(i18n::tr(k_title)),
                      i18n::format_named(i18n::tr("The file was not moved: {error}."), {{"error", why}})});
    return;
  }
  // `dest` keeps the old path until poll_moves sees success, so after a failed move the list still
  // points at the file.
  if (item->status == model::DownloadStatus::complete) {
    model::item_log(*item, std::string(i18n::tr("Moving the file...")));
    auto outcome = new_result_slot<MoveOutcome>();
    auto started = app.workers.start(
        [source = item->dest, target = new_path, outcome] { move_thread(source, target, outcome); });
    // A worker that did not start never fills the slot. Storing the error here lets poll_moves
    // report it like any failed move, instead of finding the entry unfinished forever.
    if (!started) {
      outcome.store(started.error().message());
    }
    // The path may be moved from here because the worker's lambda took its own copy above.
    app.moves.running.push_back({std::move(new_path), id, std::move(outcome)});
    return;
  }
  if (item->downloaded == 0) {
    apply_moved_path(*item, new_path);
    app.list_dirty = true;
    return;
  }
  // Part of the file fetched (the new-download window moving a download it
  // started; Move/Rename refuses these): its part file and resume state
  // move, so the download goes on from where it stopped.
  if (item->runtime.task)
    return;
  auto outcome = new_result_slot<MoveOutcome>();
  auto started = app.workers.start(
      [source = item->dest, target = new_path, outcome] { move_partial_thread(source, target, outcome); });
  if (!started)
    outcome.store(started.error().message());
  app.moves.running.push_back({std::move(new_path), id, std::move(outcome)});
}

void take_move_answers(App& app) {
  // Two optionals are nested: the outer one is empty until the picker has answered, the inner one
  // when it was closed without a choice. The remembered id is cleared in both answered cases.
  if (auto answer = take_picker_answer(app, k_single_picker)) {
    auto id = std::exchange(app.moves.picked, std::nullopt);
    // A download that started meanwhile is left alone without a word.
    if (*answer && id)
      if (const model::Item* item = app.find(*id); item && is_movable(*item))
        start_move(app, *id, **answer);
  }
  if (auto answer = take_picker_answer(app, k_many_picker)) {
    if (*answer)
      move_many_into(app, **answer);
    else
      app.moves.picked_many.clear();
  }
}

bool poll_moves(App& app) {
  std::erase_if(app.moves.running, [&](PendingMove& move) {
    // Nested again: no outer value means still running, an outer value holding nothing means
    // moved, and one holding a text means failed. Returning true drops the entry, so each outcome
    // is applied and told once.
    auto outcome = move.outcome.take();
    if (!outcome)
      return false;
    // The download may have been removed meanwhile: a moved file still
    // counts as a change, and a failure is still told.
    model::Item* item = app.find(move.id);
    if (!*outcome) {
      if (item)
        apply_moved_path(*item, move.new_path);
      app.list_dirty = true;
    } else {
      if (item)
        model::item_log(*item, std::string(i18n::tr("The file could not be moved")));
      show_notice(app, Notice{std::string(i18n::tr(k_title)),
                              i18n::format_named(i18n::tr("The file could not be moved: {error}"),
                                                 {{"error", **outcome}})});
    }
    return true;
  });
  return !app.moves.running.empty();
}

} // namespace tov::app
