#include "app/core/actions/confirm.hpp"

#include <algorithm>

#include "app/core/actions/queue_ops.hpp"
#include "app/core/actions/remove.hpp"
#include "app/core/actions/start.hpp"
#include "app/core/app/shared_ops.hpp"
#include "app/model/item_log.hpp"
#include "app/settings/net_config.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::app {
namespace {

bool may_redownload(const model::Item& item) {
  return !item.runtime.task && !item.torrent && !item.video;
}

void show_all_instead_of(App& app, const model::Category& category) {
  auto& view = app.settings.view;
  if (view && view->category == category)
    view = settings::DownloadsView::all();
}

} // namespace

void request_removal(App& app, std::span<const std::uint64_t> ids, WithFiles with_files) {
  std::vector<std::uint64_t> kept;
  for (auto id : ids)
    if (const auto* item = app.find(id); item && !item->runtime.task)
      kept.push_back(id);
  if (kept.empty())
    return;
  bool remove_files = app.settings.delete_files_too || with_files == WithFiles::yes;
  if (!app.settings.confirm_delete) {
    remove_downloads(app, kept, remove_files ? DeleteFiles::yes : DeleteFiles::no);
    return;
  }
  const model::Item* first = app.find(kept.front());
  RemoveRequest request;
  request.name = first->file_name;
  request.count = kept.size();
  request.single_unfinished = kept.size() == 1 && first->status != model::DownloadStatus::complete;
  request.ids = std::move(kept);
  request.delete_files = remove_files;
  request.remember_choice = with_files == WithFiles::no;
  app.remove_request = std::move(request);
}

void answer_removal(App& app, ConfirmAnswer answer) {
  if (answer == ConfirmAnswer::pending || !app.remove_request)
    return;
  auto request = std::move(*app.remove_request);
  app.remove_request.reset();
  if (answer != ConfirmAnswer::confirmed)
    return;
  remove_downloads(app, request.ids, request.delete_files ? DeleteFiles::yes : DeleteFiles::no);
  if (request.remember_choice)
    app.settings.delete_files_too = request.delete_files;
  if (request.dont_ask_again)
    app.settings.confirm_delete = false;
  app.list_dirty = true;
}

void request_redownload(App& app, std::uint64_t id) {
  const model::Item* item = app.find(id);
  if (!item || !may_redownload(*item))
    return;
  app.redownload_confirm = Confirm{
      id,
      i18n::format_named(i18n::tr("Download \"{name}\" again from the start? A finished file is replaced "
                                  "when the new download completes."),
                         {{"name", item->file_name}}),
      "Redownload"};
}

void answer_redownload(App& app, ConfirmAnswer answer) {
  if (answer == ConfirmAnswer::pending || !app.redownload_confirm)
    return;
  std::uint64_t id = app.redownload_confirm->target;
  app.redownload_confirm.reset();
  model::Item* item = app.find(id);
  if (answer != ConfirmAnswer::confirmed || !item || !may_redownload(*item))
    return;
  if (own_target(*item))
    delete_resume_files(item->dest, AlsoTarget::no);
  item->downloaded = 0;
  item->status = model::DownloadStatus::stopped;
  item->error.reset();
  model::item_log(*item, std::string(i18n::tr("Downloading again from the start")));
  app.list_dirty = true;
  start_download(app, id);
  if (app.find(id) &&
      std::ranges::find(app.status_windows, id, &StatusWindow::id) == app.status_windows.end())
    app.status_windows.push_back(StatusWindow{.id = id, .show_complete = app.settings.show_complete});
}

void request_delete_queue(App& app, std::uint64_t index) {
  if (index < 2 || index >= app.queues.size())
    return;
  app.delete_queue_confirm =
      Confirm{index,
              i18n::format_named(i18n::tr("Delete the queue \"{queue}\"? Its downloads stay in the list."),
                                 {{"queue", app.queues[index].name}}),
              "Delete queue"};
}

void answer_delete_queue(App& app, ConfirmAnswer answer) {
  if (answer == ConfirmAnswer::pending || !app.delete_queue_confirm)
    return;
  std::uint64_t index = app.delete_queue_confirm->target;
  app.delete_queue_confirm.reset();
  if (answer != ConfirmAnswer::confirmed || index < 2 || index >= app.queues.size())
    return;
  if (app.queue_running(index))
    stop_queue(app, index);
  app.queues.erase(app.queues.begin() + static_cast<std::ptrdiff_t>(index));
  if (index < app.running_queues.size())
    app.running_queues.erase(app.running_queues.begin() + static_cast<std::ptrdiff_t>(index));
  auto& view = app.settings.view;
  if (view && view->kind == settings::DownloadsView::Kind::queue) {
    if (view->queue == index)
      view = settings::DownloadsView::all();
    else if (view->queue > index)
      --view->queue;
  }
  app.list_dirty = true;
}

void request_delete_category(App& app, model::Category category) {
  if (category.kind == model::CategoryKind::general || category.kind == model::CategoryKind::torrents)
    return;
  app.delete_category_request = DeleteCategoryRequest{category, false};
}

void answer_delete_category(App& app, ConfirmAnswer answer) {
  if (answer == ConfirmAnswer::pending || !app.delete_category_request)
    return;
  auto request = *app.delete_category_request;
  app.delete_category_request.reset();
  if (answer != ConfirmAnswer::confirmed)
    return;
  const auto category = request.category;
  if (request.remove_downloads) {
    std::vector<std::uint64_t> ids;
    for (const auto& item : app.items)
      if (item.category == category && !item.runtime.task)
        ids.push_back(item.id);
    remove_downloads(app, ids, DeleteFiles::no);
  }
  auto& s = app.settings;
  if (category.is_custom()) {
    std::erase_if(s.custom_categories, [&](const model::CustomCategory& c) { return c.id == category.id; });
  } else {
    auto edit = std::ranges::find(s.builtin_categories, category, &model::BuiltinEdit::category);
    if (edit == s.builtin_categories.end()) {
      model::BuiltinEdit added;
      added.category = category;
      edit = s.builtin_categories.insert(s.builtin_categories.end(), std::move(added));
    }
    edit->deleted = true;
  }
  settings::publish_category_tables(s);
  for (auto& item : app.items)
    if (item.category == category)
      item.category = model::Category{};
  show_all_instead_of(app, category);
  app.list_dirty = true;
}

} // namespace tov::app
