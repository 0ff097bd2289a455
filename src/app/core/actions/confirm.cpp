/*
 * Puts removals, fresh downloads and deletions of queues and categories to the user, and carries
 * them out once confirmed. Each request_ function checks that the action is possible and files a
 * question; the matching carry_out_ function checks again, because the list may have changed while
 * the question was open, and returns `stale` if the action no longer applies. Questions therefore
 * hold ids, indexes and names, not pointers into the list. Changes that are carried out mark the
 * list dirty.
 */
#include "app/core/actions/confirm.hpp"

#include <algorithm>

#include "app/core/actions/queue_ops.hpp"
#include "app/core/actions/remove.hpp"
#include "app/core/actions/start.hpp"
#include "app/core/app/shared_ops.hpp"
#include "app/core/app/window_choices.hpp"
#include "app/model/category_lookup.hpp"
#include "app/model/item_log.hpp"
#include "app/settings/edit_entries.hpp"
#include "app/settings/net_config.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"
#include "i18n/save.hpp"

namespace tov::app {
namespace {

bool may_redownload(const model::Item& item) {
  return !item.runtime.task && !item.torrent && !item.video;
}

// Called after a category is deleted, so that the view does not stay on one that is gone. A view
// of anything else is left as it is.
void show_all_instead_of(App& app, const model::Category& category) {
  auto& view = app.settings.view;
  if (view && view->category == category)
    view = settings::DownloadsView::all();
}

// Keeps the order of `ids` and drops those that no longer exist or have a running task. Both the
// question and its answer pass through here.
std::vector<std::uint64_t> removable(const App& app, std::span<const std::uint64_t> ids) {
  std::vector<std::uint64_t> kept;
  for (auto id : ids)
    if (const auto* item = app.find(id); item && !item->runtime.task)
      kept.push_back(id);
  return kept;
}

// A custom category exists while it is in its table. A built-in one exists unless an edit entry
// marks it deleted, so having no entry means it is there.
bool category_exists(const settings::Settings& s, const model::Category& category) {
  if (category.is_custom())
    return std::ranges::any_of(s.custom_categories,
                               [&](const model::CustomCategory& c) { return c.id == category.id; });
  auto edit = std::ranges::find(s.builtin_categories, category, &model::BuiltinEdit::category);
  return edit == s.builtin_categories.end() || !edit->deleted;
}

} // namespace

void request_removal(App& app, std::span<const std::uint64_t> ids, WithFiles with_files) {
  std::vector<std::uint64_t> kept = removable(app, ids);
  if (kept.empty())
    return;
  bool remove_files = app.settings.delete_files_too || with_files == WithFiles::yes;
  // With confirmation off the removal happens right here, and the stored choice about files is not
  // changed.
  if (!app.settings.confirm_delete) {
    remove_downloads(app, kept, remove_files ? DeleteFiles::yes : DeleteFiles::no);
    return;
  }
  const model::Item* first = app.find(kept.front());
  RemoveRequest request;
  request.name = first->file_name;
  request.count = kept.size();
  // Only a single download gets the "not complete" wording; in a larger selection unfinished ones
  // are not pointed out.
  request.single_unfinished = kept.size() == 1 && first->status != model::DownloadStatus::complete;
  request.ids = std::move(kept);
  request.delete_files = remove_files;
  // A call that asks for the files explicitly is a one-time wish, so its answer must not overwrite
  // the stored delete_files_too.
  request.remember_choice = with_files == WithFiles::no;
  file_ask(app, std::move(request));
}

AskOutcome carry_out_removal(App& app, const RemoveRequest& request) {
  // A download that started meanwhile stays, as one that went.
  std::vector<std::uint64_t> kept = removable(app, request.ids);
  if (kept.empty())
    return AskOutcome::stale;
  // May cover fewer downloads than the question counted: if one of five has started since, four
  // are removed. The settings below are changed only when something was removed.
  remove_downloads(app, kept, request.delete_files ? DeleteFiles::yes : DeleteFiles::no);
  if (request.remember_choice)
    app.settings.delete_files_too = request.delete_files;
  if (request.dont_ask_again)
    app.settings.confirm_delete = false;
  app.list_dirty = true;
  return AskOutcome::done;
}

void request_redownload(App& app, std::uint64_t id) {
  const model::Item* item = app.find(id);
  if (!item || !may_redownload(*item))
    return;
  file_ask(app, RedownloadAsk{id, i18n::format_named(
                                      i18n::tr("Download \"{name}\" again from the start? A finished file is "
                                               "replaced when the new download completes."),
                                      {{"name", item->file_name}})});
}

AskOutcome carry_out_redownload(App& app, const RedownloadAsk& ask) {
  const std::uint64_t id = ask.id;
  model::Item* item = app.find(id);
  if (!item || !may_redownload(*item))
    return AskOutcome::stale;
  // If the target is not the item's own, neither the resume files nor the file at `dest` is
  // touched here; the item is still reset and started.
  if (own_target(*item)) {
    delete_resume_files(item->dest, AlsoTarget::no);
    // The finished file stays until the new one takes its place.
    if (item->status == model::DownloadStatus::complete)
      item->replaces = i18n::regular_file_at(item->dest);
  }
  // Progress, status and error are cleared before start_download, so that the start does not see
  // the state of the earlier run.
  item->downloaded = 0;
  item->status = model::DownloadStatus::stopped;
  item->error.reset();
  model::item_log(*item, std::string(i18n::tr("Downloading again from the start")));
  app.list_dirty = true;
  start_download(app, id, OpenStatus::yes);
  return AskOutcome::done;
}

void request_delete_queue(App& app, std::uint64_t index) {
  // The queues at 0 and 1 cannot be deleted; the same bound is kept when the answer is carried
  // out.
  if (index < 2 || index >= app.queues.size())
    return;
  const std::string& name = app.queues[index].name;
  file_ask(app, DeleteQueueAsk{index, name,
                               i18n::format_named(
                                   i18n::tr("Delete the queue \"{queue}\"? Its downloads stay in the list."),
                                   {{"queue", name}})});
}

AskOutcome carry_out_delete_queue(App& app, const DeleteQueueAsk& ask) {
  std::optional<std::size_t> found;
  // The index counts only if the name there still fits. If "Night" was asked about at 3 and an
  // earlier queue has gone since, it is found by name at 2 instead.
  if (ask.index >= 2 && ask.index < app.queues.size() && app.queues[ask.index].name == ask.name) {
    found = ask.index;
  } else {
    for (std::size_t at = 2; at < app.queues.size(); ++at) {
      if (app.queues[at].name != ask.name)
        continue;
      if (found)
        return AskOutcome::stale; // two of that name: which one was meant is not known
      found = at;
    }
  }
  if (!found)
    return AskOutcome::stale;
  const std::size_t index = *found;
  // Stopped while the index still names this queue; after the erase it would name the next one.
  if (app.queue_running(index))
    stop_queue(app, index);
  app.queues.erase(app.queues.begin() + static_cast<std::ptrdiff_t>(index));
  // running_queues goes by the same positions, so its entry must go too or later queues would take
  // on a neighbour's state. It may be shorter than the list of queues, hence the check.
  if (index < app.running_queues.size())
    app.running_queues.erase(app.running_queues.begin() + static_cast<std::ptrdiff_t>(index));
  auto& view = app.settings.view;
  if (view && view->kind == settings::DownloadsView::Kind::queue) {
    // The view holds a queue's position as well. After queue 2 is deleted, a view of queue 4 must
    // show 3, and a view of 2 itself falls back to all downloads.
    if (view->queue == index)
      view = settings::DownloadsView::all();
    else if (view->queue > index)
      --view->queue;
  }
  app.list_dirty = true;
  return AskOutcome::done;
}

void request_delete_category(App& app, model::Category category) {
  // The general and torrents categories cannot be deleted, so no question is filed for them.
  if (category.kind == model::CategoryKind::general || category.kind == model::CategoryKind::torrents)
    return;
  file_ask(app, DeleteCategoryRequest{category, false});
}

AskOutcome carry_out_delete_category(App& app, const DeleteCategoryRequest& request) {
  const auto category = request.category;
  auto& s = app.settings;
  if (!category_exists(s, category))
    return AskOutcome::stale;
  if (request.remove_downloads) {
    // The ids are collected first, so app.items is not changed while it is walked. Running
    // downloads are left out and their files are kept in either case; what stays in the list is
    // moved to the default category below.
    std::vector<std::uint64_t> ids;
    for (const auto& item : app.items)
      if (item.category == category && !item.runtime.task)
        ids.push_back(item.id);
    remove_downloads(app, ids, DeleteFiles::no);
  }
  // A custom category leaves its table, while a built-in one is only marked deleted. Either way
  // category_exists is false from then on, and a second answer for it is stale.
  if (category.is_custom()) {
    std::erase_if(s.custom_categories, [&](const model::CustomCategory& c) { return c.id == category.id; });
  } else {
    settings::builtin_edit_entry(s, category).deleted = true;
  }
  settings::publish_category_tables(s);
  // Comes after the removal above, which picks its downloads by this category. An item left with
  // the deleted category would belong to one that no longer exists.
  for (auto& item : app.items)
    if (item.category == category)
      item.category = model::Category{};
  show_all_instead_of(app, category);
  app.list_dirty = true;
  return AskOutcome::done;
}

// Three wordings: one unfinished download, named by no name; one finished download, with its name
// set apart so that right-to-left text cannot disturb the sentence; and a count for several.
std::string removal_question(const RemoveRequest& request) {
  if (request.count == 1 && request.single_unfinished)
    return std::string(i18n::tr("The selected download is not complete. Are you sure you want to delete\nit "
                                "from Kestrun Download Manager list of downloads?"));
  if (request.count == 1)
    return i18n::format_named(
        i18n::tr(
            "Are you sure you want to delete \"{name}\" from Kestrun Download Manager list of downloads?"),
        {{"name", i18n::isolate_bidi(U'\u2068', request.name)}});
  return i18n::tr_plural(
      request.count,
      "Are you sure you want to delete {n} download from Kestrun Download Manager list of downloads?",
      "Are you sure you want to delete these {n} downloads from Kestrun Download Manager list of downloads?");
}

std::string removal_files_label(const RemoveRequest& request) {
  if (request.count == 1)
    return std::string(i18n::tr("Also delete the file from disk"));
  return i18n::tr_plural(request.count, "Also delete the {n} file from disk",
                         "Also delete the {n} files from disk");
}

std::string category_question(const DeleteCategoryRequest& request) {
  return i18n::format_named(
      i18n::tr("Delete the category \"{category}\"? Its files stay where they are."),
      {{"category", i18n::isolate_bidi(U'\u2068', model::category_label(request.category))}});
}

} // namespace tov::app
