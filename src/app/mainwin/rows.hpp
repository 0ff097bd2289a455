#pragma once
// The rows of the downloads list: what one row shows (its 13 cell texts,
// extension, category line, progress, status name, queue mark), the
// per-column filters of the header, the downloads workspace's status tab and
// search, and the plain, from-scratch computation of the rows in view
// (`view_rows`). The main window does not call `view_rows` every frame: the
// row model (row_model.hpp) keeps the same answer and recomputes it only when
// something it depends on changed; `view_rows` is the reference it is held to.
//
// Threads: the application object's owner.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "app/core/app/columns.hpp"
#include "app/model/item.hpp"
#include "app/model/queue.hpp"
#include "app/model/ui_language.hpp"
#include "app/settings/fields.hpp"
#include "app/settings/regional.hpp"

namespace tov::app {
struct App;
} // namespace tov::app

namespace tov::list {

struct ListRow {
  std::string extension; // after the last ".", ASCII lower case; empty without one
  std::array<std::string, k_column_count> cells;
  std::optional<std::string> category; // workspace only
  bool progress_known = false;
  float progress = 0;      // 0..1
  std::string_view status; // "Waiting", "Downloading", "Stopped", "Complete", "Error" (untranslated)
  bool in_queue = false;
  friend bool operator==(const ListRow&, const ListRow&) = default;
};

// One column's filter: the values that stay shown, a text the cell must
// contain, or none.
struct ChoicesFilter {
  std::vector<std::string> values;
  friend bool operator==(const ChoicesFilter&, const ChoicesFilter&) = default;
};
struct TextFilter {
  std::string text;
  friend bool operator==(const TextFilter&, const TextFilter&) = default;
};
using ColumnFilter = std::variant<ChoicesFilter, TextFilter, std::monostate>;
using ColumnFilters = std::array<ColumnFilter, k_column_count>;

inline bool is_set(const ColumnFilter& filter) {
  return !std::holds_alternative<std::monostate>(filter);
}
// Every column unfiltered.
ColumnFilters no_filters();

// The workspace's status tabs.
enum class StatusTab : std::uint8_t { all = 0, downloading = 1, stopped_or_queued = 2, finished = 3 };

// Everything the rows in view depend on besides the records themselves.
struct ViewQuery {
  settings::DownloadsView view;
  std::uint64_t sort_column = 0;
  SortDirection direction = SortDirection::unsorted;
  bool workspace = false; // the downloads workspace is in effect
  StatusTab tab = StatusTab::all;
  std::string search;
  ColumnFilters filters = no_filters();
  std::array<bool, k_column_count> visible{};
  std::vector<std::uint64_t> extracting; // ids the extraction queue works on
  regional::Regional regional;           // how dates are written
  friend bool operator==(const ViewQuery&, const ViewQuery&) = default;
};

// The list pieces a row is made from.
struct ListSource {
  std::span<const model::Item> items; // in the order of addition
  std::span<const model::Queue> queues;
  // The App's count of list changes; none: each refresh checks every
  // download.
  std::optional<std::uint64_t> changes = std::nullopt;
};

// The query of the App's current view with the given column state, filters,
// tab and search.
ViewQuery query_of(const app::App& app, const ColumnState& columns, const ColumnFilters& filters,
                   StatusTab tab, std::string_view search);
ListSource source_of(const app::App& app);

// The texts a row is made in: the language and whether the workspace and
// the extraction queue change the status text.
struct RowContext {
  bool workspace = false;
  bool extracting = false;
  bool in_queue = false;
  const model::UiLanguage* language = nullptr; // never none
  regional::Regional regional;
};

// One cell's text, as the list shows it before isolation.
std::string cell_text(const model::Item& item, std::uint64_t column, const RowContext& context);
ListRow make_row(const model::Item& item, const RowContext& context);

// "Waiting" ... "Error": the palette name of the status.
std::string_view status_palette_name(model::DownloadStatus status);
// The lower-cased, trimmed search text ("" filters nothing).
std::string prepare_search(std::string_view search);
// Whether the workspace's tab and search keep the record (the search text
// prepared).
bool workspace_keeps(const model::Item& item, StatusTab tab, std::string_view prepared_search);
// Whether one set filter passes; `cell` is the column's cell text, `row`
// supplies the status name and the queue mark.
bool filter_passes(const ColumnFilter& filter, std::uint64_t column, std::string_view cell,
                   std::string_view status, bool in_queue);
// The texts the choices of the queue column compare.
inline constexpr std::string_view k_in_queue = "In a queue";
inline constexpr std::string_view k_not_in_queue = "Not in a queue";

std::unordered_set<std::uint64_t> queued_ids(std::span<const model::Queue> queues);

// The accessibility label of a row: the non-empty texts of File Name,
// Status, Size and, while its column is shown, Progress, joined by ", ".
std::string row_label(const ListRow& row, bool progress_visible);

struct ViewRows {
  std::vector<std::uint64_t> ids;
  std::vector<ListRow> rows;
};
// The rows in view, computed from scratch: the side panel's view in display
// order, then the workspace's tab and search, then the column filters of the
// visible columns.
ViewRows view_rows(const ListSource& source, const ViewQuery& query,
                   const model::UiLanguage* language = nullptr);

} // namespace tov::list
