/*
 * Takes downloads out of the list together with what refers to them: queues, pauses, the selection
 * and extraction jobs. remove_downloads is the full path: it notes the rows in view, drops the
 * extractions, removes each id through remove_download and then repairs the selection. File
 * deletion passes through own_target first, except for torrents, which go to the hooks. Finished
 * downloads are only gathered here and handed on as a request.
 */
#include "app/core/actions/remove.hpp"

#include <algorithm>

#include "app/core/actions/confirm.hpp"
#include "app/core/app/shared_ops.hpp"
#include "app/settings/display_order.hpp"
#include "base/log.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;

bool lists_any(const ExtractionJob& job, std::span<const std::uint64_t> ids) {
  return std::ranges::any_of(job.ids,
                             [&](std::uint64_t id) { return std::ranges::find(ids, id) != ids.end(); });
}

// A target that is already gone is no failure: fs::remove then returns false with no error set.
// Only a real error, such as a denied permission, reaches the notice.
void delete_target(App& app, const model::Item& item) {
  std::error_code ec;
  if (fs::remove(item.dest, ec) || !ec || ec == std::errc::no_such_file_or_directory)
    return;
  show_notice(app,
              Notice{"Delete", i18n::format_named(
                                   i18n::tr("{file} could not be deleted from the disk: {error}"),
                                   {{"file", i18n::isolate_bidi(i18n::first_strong_isolate, item.file_name)},
                                    {"error", ec.message()}})});
}

void delete_files_of(App& app, const model::Item& item) {
  if (!own_target(item)) {
    log::logger("tolvane::app")
        ->warn("download {} names no file of its own ({}); its files are left on the disk", item.id,
               item.dest.string());
    return;
  }
  // An unfinished download leaves whatever stands at the target path alone; the part and resume
  // files go in both cases.
  if (item.status == model::DownloadStatus::complete)
    delete_target(app, item);
  delete_resume_files(item.dest, AlsoTarget::no);
}

// Erases the record itself, so a pointer to the item must not be used afterwards.
void forget(App& app, std::uint64_t id) {
  std::erase_if(app.items, [id](const model::Item& item) { return item.id == id; });
  for (auto& queue : app.queues)
    std::erase(queue.items, id);
  std::erase(app.user_paused, id);
  std::erase(app.selection.ids, id);
  if (app.selection.anchor == id)
    app.selection.anchor.reset();
  if (app.selection.focus == id)
    app.selection.focus.reset();
  app.list_dirty = true;
}

// After a removal that left nothing selected: the row that followed the
// first removed one, else the nearest before it.
void repair_selection(App& app, const std::vector<std::uint64_t>& before) {
  if (!app.selection.ids.empty())
    return;
  auto after = ids_in_view(app);
  auto shown = [&](std::uint64_t id) { return std::ranges::find(after, id) != after.end(); };
  // With rows 1, 2, 3, 4 before and 2 and 3 removed, `gone` is at 2 and the search onwards selects
  // 4. With 3 and 4 removed nothing follows, and the search backwards selects 2.
  auto gone = std::ranges::find_if(before, [&](std::uint64_t id) { return !shown(id); });
  if (gone == before.end())
    return;
  auto next = std::find_if(gone, before.end(), shown);
  if (next == before.end()) {
    // The reverse iterator made from `gone` starts at the row just before it.
    auto reversed = std::find_if(std::make_reverse_iterator(gone), before.rend(), shown);
    if (reversed == before.rend())
      return;
    app.selection.ids = {*reversed};
    return;
  }
  app.selection.ids = {*next};
}

} // namespace

bool own_target(const model::Item& item) {
  const fs::path& dest = item.dest;
  // A path such as "/a/../b.txt" is refused, because its normal form "/b.txt" differs from it.
  if (!dest.is_absolute() || !dest.has_filename() || dest.lexically_normal() != dest)
    return false;
  // A record without a file name skips this comparison.
  if (!item.file_name.empty() && dest.filename() != fs::path(item.file_name))
    return false;
  std::error_code ec;
  // The link itself is looked at, not what it points to, so a link to a folder passes as a file. A
  // target that does not exist passes too, which lets an unfinished download's part files be
  // deleted.
  return !fs::is_directory(fs::symlink_status(dest, ec));
}

std::vector<std::uint64_t> ids_in_view(const App& app) {
  if (app.hooks.ids_in_view)
    return app.hooks.ids_in_view();
  auto view = app.settings.view.value_or(settings::DownloadsView::all());
  std::uint64_t column = 0;
  auto direction = model::SortDirection::unsorted;
  // Sorted as the list in use is.
  const auto& layout = app.workspace ? app.workspace_columns : app.columns;
  // Without a saved sort the column stays 0 and the direction unsorted.
  if (layout && layout->sort) {
    column = layout->sort->first;
    direction = layout->sort->second ? model::SortDirection::ascending : model::SortDirection::descending;
  }
  std::vector<std::uint64_t> ids;
  for (const auto* item : model::ids_shown_in_order(app.items, app.queues, view, column, direction))
    ids.push_back(item->id);
  return ids;
}

void remove_download(App& app, std::uint64_t id, DeleteFiles delete_files) {
  const model::Item* item = app.find(id);
  if (!item || item->runtime.task)
    return;
  bool with_files = delete_files == DeleteFiles::yes;
  if (item->torrent) {
    if (app.hooks.remove_torrent)
      app.hooks.remove_torrent(item->torrent->hash, with_files);
    // The kept torrent file goes even when the downloaded files are to stay, and a failure to
    // delete it is ignored.
    if (app.hooks.kept_torrent_file) {
      if (auto kept = app.hooks.kept_torrent_file(item->torrent->hash)) {
        std::error_code ignored;
        fs::remove(*kept, ignored);
      }
    }
  } else if (with_files && !item->gallery) {
    // Not reached for a gallery, whose files stay on the disk even with DeleteFiles::yes.
    delete_files_of(app, *item);
  }
  // Last, since `item` points at the record that this erases.
  forget(app, id);
}

void remove_downloads(App& app, std::span<const std::uint64_t> ids, DeleteFiles delete_files) {
  // Taken before anything is removed: repair_selection needs the old order to find the neighbours
  // of the removed rows.
  auto before = ids_in_view(app);
  auto& extraction = app.extraction_queue;
  // The current job is only flagged to cancel, while waiting ones are dropped at once. One shared
  // id is enough, even if the job lists other downloads as well.
  if (extraction.current && lists_any(*extraction.current, ids))
    extraction.current->cancel->store(true);
  std::erase_if(extraction.waiting, [&](const ExtractionJob& job) { return lists_any(job, ids); });
  for (auto id : ids)
    remove_download(app, id, delete_files);
  repair_selection(app, before);
}

void discard_download(App& app, std::uint64_t id) {
  const std::uint64_t ids[] = {id};
  remove_downloads(app, ids, DeleteFiles::yes);
}

void remove_completed(App& app) {
  std::vector<std::uint64_t> ids;
  for (const auto& item : app.items)
    if (item.status == model::DownloadStatus::complete)
      ids.push_back(item.id);
  request_removal(app, ids, WithFiles::no);
}

} // namespace tov::app
