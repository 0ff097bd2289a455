/*
 * Turns download records into the rows of the list and decides which of them are in view.
 * view_rows takes the records in display order, drops those outside the workspace's tab or search,
 * composes the rest through make_row and cell_text, and then applies the column filters to the
 * composed cells. The queued ids and the prepared search are worked out once, before that walk.
 * query_of and source_of gather its inputs from the application.
 */
#include "app/mainwin/rows.hpp"

#include <algorithm>

#include "app/core/app/app.hpp"
#include "app/mainwin/row_texts.hpp"
#include "app/model/amount_text.hpp"
#include "app/model/category_lookup.hpp"
#include "app/model/datetext.hpp"
#include "app/model/status_key.hpp"
#include "app/model/status_text.hpp"
#include "app/settings/display_order.hpp"
#include "app/winui/icon.hpp"
#include "base/text_case.hpp"
#include "base/white_space.hpp"
#include "engine/download/job.hpp"
#include "i18n/regional.hpp"

namespace tov::list {
namespace {

using model::DownloadStatus;

// Needs both a running task and its progress, so a torrent that isn't running counts 0 peers.
std::uint64_t peer_count(const model::Item& item) {
  if (!item.torrent || !item.runtime.task || !item.runtime.progress)
    return 0;
  return item.runtime.progress->connections.size();
}

// An absent date gives an empty cell; a stored text that can't be parsed is shown as it stands
// rather than lost.
std::string date_cell(const std::optional<std::string>& stored, const RowContext& context) {
  if (!stored)
    return {};
  auto at = model::parse_date_text(*stored);
  return at ? format_row_date(*at, context.regional, *context.language) : *stored;
}

} // namespace

// An empty alternative matches neither filter kind in filter_passes, so it lets every row through.
ColumnFilters no_filters() {
  ColumnFilters filters;
  filters.fill(std::monostate{});
  return filters;
}

// Without a stored view the query shows all downloads, and without a current extraction its list
// of extracting ids is left as constructed.
ViewQuery query_of(const app::App& app, const ColumnState& columns, const ColumnFilters& filters,
                   StatusTab tab, std::string_view search) {
  ViewQuery query;
  query.view = app.settings.view.value_or(settings::DownloadsView::all());
  query.sort_column = columns.sort_column;
  query.direction = columns.sort_direction;
  query.workspace = columns.workspace;
  query.tab = tab;
  query.search = std::string(search);
  query.filters = filters;
  query.visible = columns.visible;
  if (app.extraction_queue.current)
    query.extracting = app.extraction_queue.current->ids;
  // The format in effect (a choice that follows the system resolved), not
  // the stored record, whose fields are stale while it follows the system.
  query.regional = regional::current_format();
  return query;
}

// The change count lets RowModel tell a quiet frame from one where the list changed.
ListSource source_of(const app::App& app) {
  return {app.items, app.queues, app.list_dirty.count()};
}

std::string_view status_palette_name(DownloadStatus status) {
  return model::status_key(status);
}

// The context's language must be set, as it is read without a check. A column number that matches
// no case gives an empty text.
std::string cell_text(const model::Item& item, std::uint64_t column, const RowContext& context) {
  const auto& language = *context.language;
  switch (static_cast<ListColumn>(column)) {
  case ListColumn::file_name:
    return item.file_name;
  case ListColumn::queued:
    return {};
  case ListColumn::size:
    return item.size ? size_text(*item.size, language) : std::string();
  case ListColumn::status:
    // Extraction takes over the shown text only; the row's status key still comes from the record,
    // so a status filter is unaffected by it.
    if (context.extracting)
      return std::string(language.tr("Extracting..."));
    return context.workspace ? model::status_name(item, language) : model::status_cell_text(item, language);
  case ListColumn::time_left:
    return model::time_left(item, language);
  case ListColumn::transfer_rate:
    return item.runtime.task ? model::format_speed(item.runtime.speed, language) : std::string();
  case ListColumn::last_try:
    return date_cell(item.last_try, context);
  case ListColumn::description:
    // An error takes the place of the description, so a filter on this column searches the error
    // text while there is one.
    return item.error ? *item.error : item.description;
  case ListColumn::added:
    return date_cell(item.added, context);
  case ListColumn::source:
    return item.torrent || item.remote ? "Torrent" : "Web";
  case ListColumn::peers:
    return item.torrent ? language.count(peer_count(item)) : std::string();
  case ListColumn::share_ratio: {
    if (!item.torrent)
      return {};
    // Bytes sent over bytes received, to two decimals: 300 sent and 200 received is a ratio of
    // 1.5. With nothing received it is 0 instead of a division by zero.
    double ratio = item.downloaded > 0
                       ? static_cast<double>(item.torrent->uploaded) / static_cast<double>(item.downloaded)
                       : 0.0;
    return language.decimal(ratio, 2);
  }
  case ListColumn::progress: {
    auto [known, fraction] = progress_of(item);
    return known ? language.percent(fraction, 0) : std::string("\u2014");
  }
  }
  return {};
}

// The queued cell stays empty, and the queue membership travels in in_queue instead. The category
// is filled for the workspace only.
ListRow make_row(const model::Item& item, const RowContext& context) {
  ListRow row;
  row.extension = winui::file_type_of(item.file_name).extension;
  for (std::uint64_t column = 0; column < k_column_count; ++column)
    row.cells[column] = cell_text(item, column, context);
  if (context.workspace)
    row.category = std::string(context.language->tr(model::category_name(item.category)));
  std::tie(row.progress_known, row.progress) = progress_of(item);
  row.status = status_palette_name(item.status);
  row.in_queue = context.in_queue;
  return row;
}

// Trimmed and lower-cased once per query, so " ISO " becomes "iso" and a search of blanks alone
// becomes empty, which keeps every row.
std::string prepare_search(std::string_view search) {
  return text::lower(text::trim(search));
}

// Expects the search already passed through prepare_search, as only the file name is lower-cased
// here. A status that no tab names is kept by the "all" tab alone.
bool workspace_keeps(const model::Item& item, StatusTab tab, std::string_view prepared_search) {
  switch (tab) {
  case StatusTab::all:
    break;
  case StatusTab::downloading:
    if (item.status != DownloadStatus::downloading)
      return false;
    break;
  case StatusTab::stopped_or_queued:
    if (item.status != DownloadStatus::queued && item.status != DownloadStatus::stopped)
      return false;
    break;
  case StatusTab::finished:
    if (item.status != DownloadStatus::complete)
      return false;
    break;
  }
  return prepared_search.empty() || text::lower(item.file_name).find(prepared_search) != std::string::npos;
}

// A text filter finds its text anywhere in the cell, ignoring case, and an empty one passes every
// row. A choices filter needs an exact match, so an empty set of choices passes none.
bool filter_passes(const ColumnFilter& filter, std::uint64_t column, std::string_view cell,
                   std::string_view status, bool in_queue) {
  if (const auto* text = std::get_if<TextFilter>(&filter))
    return text::lower(cell).find(text::lower(text->text)) != std::string::npos;
  if (const auto* choices = std::get_if<ChoicesFilter>(&filter)) {
    // The queued cell is empty and the status cell is translated, so these two columns are
    // compared by fixed names; the other columns use the cell as shown.
    std::string_view value = cell;
    if (column == static_cast<std::uint64_t>(ListColumn::queued))
      value = in_queue ? k_in_queue : k_not_in_queue;
    else if (column == static_cast<std::uint64_t>(ListColumn::status))
      value = status;
    return std::ranges::find(choices->values, value) != choices->values.end();
  }
  return true;
}

// The union over every queue: an id held by two queues is kept once.
std::unordered_set<std::uint64_t> queued_ids(std::span<const model::Queue> queues) {
  std::unordered_set<std::uint64_t> ids;
  for (const auto& queue : queues)
    ids.insert(queue.items.begin(), queue.items.end());
  return ids;
}

std::string row_label(const ListRow& row, bool progress_visible) {
  std::string label;
  // Empty cells are skipped before the separator is added, so a download without a size leaves no
  // stray comma.
  auto add = [&](ListColumn column) {
    const auto& text = row.cells[static_cast<std::size_t>(column)];
    if (text.empty())
      return;
    if (!label.empty())
      label += ", ";
    label += text;
  };
  add(ListColumn::file_name);
  add(ListColumn::status);
  add(ListColumn::size);
  if (progress_visible)
    add(ListColumn::progress);
  return label;
}

ViewRows view_rows(const ListSource& source, const ViewQuery& query, const model::UiLanguage* language) {
  // Held for the whole call, because the language pointer may refer to it when the caller passes
  // none.
  auto current = model::UiLanguage::current();
  if (!language)
    language = &current;
  auto queued = queued_ids(source.queues);
  auto search = prepare_search(query.search);
  ViewRows out;
  for (const auto* item : model::ids_shown_in_order(source.items, source.queues, query.view,
                                                    query.sort_column, query.direction)) {
    // Needs the record alone, so it runs before make_row and spares composing texts for rows that
    // are dropped.
    if (query.workspace && !workspace_keeps(*item, query.tab, search))
      continue;
    RowContext context{query.workspace,
                       std::ranges::find(query.extracting, item->id) != query.extracting.end(),
                       queued.contains(item->id), language, query.regional};
    auto row = make_row(*item, context);
    bool passes = true;
    // A filter on a hidden column is ignored, so a row can't vanish because of a column that isn't
    // on screen. The walk stops at the first filter that fails.
    for (std::uint64_t column = 0; column < k_column_count && passes; ++column)
      if (query.visible[column] && is_set(query.filters[column]))
        passes = filter_passes(query.filters[column], column, row.cells[column], row.status, row.in_queue);
    if (!passes)
      continue;
    // Both lists grow together, so an id and its row share the same index.
    out.ids.push_back(item->id);
    out.rows.push_back(std::move(row));
  }
  return out;
}

} // namespace tov::list
