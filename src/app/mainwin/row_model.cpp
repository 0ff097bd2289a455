/*
 * Keeps what the downloads list shows: which downloads pass the view, tab, search and column
 * filters, their order, and the composed cells of the rows asked for. refresh must run before row
 * or prepare; it stores the source, then either rebuilds everything or compares stamps with the
 * downloads and evaluates again those that differ. Entries sit at the same positions as the
 * source's items, order_ lists the positions shown, and ids_ repeats that order as download ids.
 * Rows are composed when first asked for and dropped when their texts may have changed or too many
 * are held.
 */
#include "app/mainwin/row_model.hpp"

#include <algorithm>
#include <compare>
#include <functional>
#include <utility>

#include "app/mainwin/row_texts.hpp"
#include "app/model/task.hpp"
#include "base/text_case.hpp"
#include "i18n/i18n.hpp"

namespace tov::list {
namespace {

bool sorted(const ViewQuery& query) {
  return query.direction != SortDirection::unsorted;
}

// A filter on a hidden column does not count, here or in evaluate.
bool any_filter(const ViewQuery& query) {
  for (std::size_t column = 0; column < k_column_count; ++column)
    if (query.visible[column] && is_set(query.filters[column]))
      return true;
  return false;
}

// strong_order is a total order even for floating-point numbers: a NaN equals itself, where ==
// would report a new key, and so a move, at every evaluation.
bool same_key(const model::SortKey& a, const model::SortKey& b) {
  return std::strong_order(a.number, b.number) == 0 && a.text == b.text;
}

// Tells a missing text from an empty one: none gives 0, an empty text 1, "abc" 4.
std::uint64_t optional_length(const std::optional<std::string>& text) {
  return text ? text->size() + 1 : 0;
}

bool debrid_task(const model::Item& item) {
  return item.runtime.task && item.runtime.task->kind() == model::TaskKind::debrid;
}

} // namespace

// Texts are compared by length alone, which costs little but misses a change of equal length, such
// as "a.zip" renamed to "b.zip". refresh finds those through text_hash, a slice of the list at a
// time.
bool RowModel::same_fields(const Stamp& s, const model::Item& item) {
  const auto& r = item.runtime;
  // Cheap fields first: a running download changes here every frame.
  return s.id == item.id && s.downloaded == item.downloaded && s.status == item.status &&
         std::strong_order(s.speed, r.speed) == 0 && s.task == r.task.get() &&
         s.progress == r.progress.get() && s.size == item.size && s.torrent == item.torrent.has_value() &&
         s.uploaded == (item.torrent ? item.torrent->uploaded : 0) && s.remote == item.remote.has_value() &&
         s.category == item.category && s.torrent_check == r.torrent_check &&
         s.lengths[0] == item.file_name.size() && s.lengths[1] == item.description.size() &&
         s.lengths[2] == optional_length(item.error) && s.lengths[3] == optional_length(item.last_try) &&
         s.lengths[4] == optional_length(item.added);
}

// Each step mixes in the hash so far, so the order of the texts matters as well as their content.
// A missing text hashes like an empty one; the stamp's lengths tell the two apart.
std::uint64_t RowModel::text_hash(const model::Item& item) {
  std::uint64_t hash = 0;
  auto mix = [&hash](std::string_view text) {
    hash ^= std::hash<std::string_view>{}(text) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
  };
  const auto or_empty = [](const std::optional<std::string>& text) {
    return text ? std::string_view(*text) : std::string_view();
  };
  mix(item.file_name);
  mix(item.description);
  mix(or_empty(item.error));
  mix(or_empty(item.last_try));
  mix(or_empty(item.added));
  return hash;
}

RowModel::Stamp RowModel::stamp_of(const model::Item& item) {
  const auto& r = item.runtime;
  // Filled by position, so the values must stand in the order Stamp declares its fields, and the
  // five lengths in the order same_fields reads them. The task and progress pointers serve to
  // recognise the object, not to reach it.
  return {item.id,
          item.status,
          item.downloaded,
          item.size,
          r.speed,
          r.task.get(),
          r.progress.get(),
          r.torrent_check,
          item.category,
          item.torrent.has_value(),
          item.torrent ? item.torrent->uploaded : 0,
          item.remote.has_value(),
          {item.file_name.size(), item.description.size(), optional_length(item.error),
           optional_length(item.last_try), optional_length(item.added)},
          text_hash(item)};
}

// Copies the four progress fields over from the old stamp and compares the rest, so any other
// difference counts as more than progress. Adding a field here is right only if every cell it
// affects is among those row() renews for a stale row.
bool RowModel::only_progress(const Stamp& a, const Stamp& b) {
  auto settled = b;
  settled.downloaded = a.downloaded;
  settled.speed = a.speed;
  settled.progress = a.progress;
  settled.uploaded = a.uploaded;
  return settled == a;
}

// The downloads checked at every refresh, even when the source's change count stands still.
bool RowModel::live(const Entry& entry) {
  return entry.stamp.task || entry.stamp.torrent || entry.volatile_texts;
}

// Records which state of the source was compared in full, so that the next refresh can tell
// whether a short check is enough, and collects the live positions anew.
void RowModel::note_checked() {
  checked_changes_ = source_.changes;
  checked_items_ = source_.items.data();
  live_.clear();
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (live(entries_[i]))
      live_.push_back(i);
}

// Needs language_ to be set, which refresh does before the first rebuild. The context points into
// it, so use it at once and do not keep it.
RowContext RowModel::context_of(const Entry& entry) const {
  return {query_.workspace, entry.extracting, entry.in_queue, &*language_, query_.regional};
}

void RowModel::refresh(const ListSource& source, const ViewQuery& query) {
  auto language = i18n::current_language_index();
  bool query_changed = !(query == query_);
  bool sort_only = false;
  // Puts the old sort into a copy of the new query; if that equals the old query, only the sort
  // differs and the filters need not run again.
  if (query_changed && built_) {
    auto same_but_sort = query;
    same_but_sort.sort_column = query_.sort_column;
    same_but_sort.direction = query_.direction;
    sort_only = same_but_sort == query_;
  }
  // Fewer items than entries must lead to a rebuild: the comparisons below index source.items by
  // entry position and would run past its end.
  bool rebuild_needed = !built_ || language_key_ != language || (query_changed && !sort_only) ||
                        source.items.size() < entries_.size() || source.queues.size() != queue_items_.size();
  for (std::size_t i = 0; !rebuild_needed && i < source.queues.size(); ++i)
    rebuild_needed = source.queues[i].items != queue_items_[i];
  source_ = source;
  // The request to check all texts holds for one refresh. A rebuild meets it too, as it hashes
  // every text again.
  bool all_texts = std::exchange(check_all_texts_, false);
  if (rebuild_needed) {
    if (language_key_ != language || !language_)
      language_ = model::UiLanguage::current();
    language_key_ = language;
    query_ = query;
    queue_items_.clear();
    for (const auto& queue : source.queues)
      queue_items_.push_back(queue.items);
    rebuild();
    return;
  }
  query_ = query;

  // Every entry is compared unless the source has a change count and that count, the items'
  // address and their number are as at the last full check.
  const bool whole = all_texts || !source.changes || source.changes != checked_changes_ ||
                     source.items.data() != checked_items_ || source.items.size() != entries_.size();
  // The slice of the list whose texts are hashed again this time: smaller
  // while nothing counted changed, as then it only looks for what no count
  // told of.
  std::size_t slice = entries_.size() / (whole ? k_text_slices : k_quiet_text_slices) + 1;
  // The lower bound of 1 avoids a division by zero on an empty list. The cursor moves on by one
  // slice each time, so repeated refreshes cover the whole list.
  std::size_t slice_start = text_cursor_ % std::max<std::size_t>(entries_.size(), 1);
  text_cursor_ = slice_start + slice;
  // The last condition handles a slice that wraps round: with 10 entries, start 8 and slice 4 it
  // covers 8, 9, 0 and 1, and the next slice starts at 2.
  auto in_slice = [&](std::size_t i) {
    return all_texts || (i >= slice_start && i < slice_start + slice) ||
           (slice_start + slice > entries_.size() && i < slice_start + slice - entries_.size());
  };

  std::vector<std::size_t> changed;
  // False when the download at the position is another one: the list moved.
  auto compare = [&](std::size_t i, bool texts) {
    const auto& item = source.items[i];
    const auto& entry = entries_[i];
    if (entry.stamp.id != item.id)
      return false;
    // A volatile status can change with no stamped field changing, so its text is made again and
    // compared.
    if (!same_fields(entry.stamp, item) || (texts && entry.stamp.text_hash != text_hash(item)))
      changed.push_back(i);
    else if (entry.volatile_texts && cell_text(item, static_cast<std::uint64_t>(ListColumn::status),
                                               context_of(entry)) != entry.volatile_status)
      changed.push_back(i);
    return true;
  };
  if (whole) {
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (!compare(i, in_slice(i))) {
        rebuild();
        return;
      }
    // Runs before the changes are evaluated; downloads that turn live in the loop below are added
    // to live_ there.
    note_checked();
  } else {
    // Nothing counted changed: the live downloads, and the slice due.
    for (auto i : live_)
      if (!compare(i, false)) {
        rebuild();
        return;
      }
    for (std::size_t n = 0; n < slice && n < entries_.size(); ++n)
      if (!compare((slice_start + n) % entries_.size(), true)) {
        rebuild();
        return;
      }
    // A live download may also lie in the slice and be listed twice. Once is enough, or it would
    // be evaluated twice and could enter the order twice.
    std::ranges::sort(changed);
    changed.erase(std::ranges::unique(changed).begin(), changed.end());
  }
  // Downloads added at the end since: evaluated as changed ones, the rest of
  // the order stays.
  for (auto i = entries_.size(); i < source.items.size(); ++i)
    changed.push_back(i);
  // Resized after the new positions were collected, as the loop above starts from the old size.
  entries_.resize(source.items.size());
  // The revision stays as it is, which tells a reader of it that nothing shown has changed.
  if (changed.empty() && !sort_only)
    return;

  counters_.changed += changed.size();
  std::vector<bool> moved(entries_.size(), false);
  bool reorder = false;
  for (auto i : changed) {
    auto& entry = entries_[i];
    // Visibility and key are saved before evaluate overwrites them; comparing old with new decides
    // whether the row moves.
    bool was_shown = entry.shown;
    auto old_key = std::move(entry.key);
    auto stamp = stamp_of(source.items[i]);
    bool progress = only_progress(entry.stamp, stamp) && !entry.volatile_texts;
    entry.stamp = std::move(stamp);
    if (!progress) {
      // Cleared before evaluate, which may need the lower-cased name for the search or a filter
      // and would otherwise match the old one.
      entry.lower_name.reset();
      entry.lower_description.reset();
    }
    evaluate(i);
    // live_ only grows here; positions that are no longer live leave it at the next full check.
    if (live(entry) && std::ranges::find(live_, i) == live_.end())
      live_.push_back(i);
    if (progress && entry.row)
      entry.progress_stale = true;
    else
      drop_row(entry);
    // A visible row whose key is unchanged keeps its place. Without a sort only showing or hiding
    // moves a row.
    if (entry.shown != was_shown || (entry.shown && sorted(query_) && !same_key(old_key, entry.key))) {
      moved[i] = true;
      reorder = true;
    }
  }
  if (sort_only) {
    // The new sort takes in the changes above too.
    std::erase_if(order_, [&](std::size_t position) { return moved[position]; });
    for (auto i : changed)
      if (moved[i] && entries_[i].shown)
        order_.push_back(i);
    // Merging would not do here: the unchanged rows still carry keys of the old sort, so all are
    // keyed and sorted again.
    resort();
  } else if (reorder) {
    // Out with the moved ones, then merged back in key order: linear in the
    // rows shown, whatever the number of downloads that moved.
    std::erase_if(order_, [&](std::size_t position) { return moved[position]; });
    std::vector<std::size_t> back;
    for (auto i : changed)
      if (moved[i] && entries_[i].shown)
        back.push_back(i);
    auto less = [this](std::size_t a, std::size_t b) { return before(a, b); };
    std::ranges::sort(back, less);
    std::vector<std::size_t> merged;
    merged.reserve(order_.size() + back.size());
    // Both inputs must already be in before() order. With ascending keys 10, 20, 30 at positions
    // 0, 1, 2, a first key turned 25 leaves 1, 2 in order_, and merging in 0 gives 1, 0, 2.
    std::ranges::merge(order_, back, std::back_inserter(merged), less);
    order_ = std::move(merged);
    publish_ids();
    ++counters_.reorders;
  }
  ++revision_;
}

// Without a sort the keys are emptied and the positions sorted as numbers, which brings back the
// list's own order.
void RowModel::resort() {
  for (auto position : order_)
    entries_[position].key = sorted(query_) ? key_of(position) : model::SortKey{};
  if (sorted(query_))
    sort_order();
  else
    std::ranges::sort(order_);
  publish_ids();
  ++counters_.resorts;
}

// Made on first use and kept until refresh sees more than progress change or a rebuild clears the
// entries.
const std::string& RowModel::lower_name(std::size_t position) {
  auto& entry = entries_[position];
  if (!entry.lower_name)
    entry.lower_name = text::lower(source_.items[position].file_name);
  return *entry.lower_name;
}

const std::string& RowModel::lower_description(std::size_t position) {
  auto& entry = entries_[position];
  if (!entry.lower_description)
    entry.lower_description = text::lower(source_.items[position].description);
  return *entry.lower_description;
}

// evaluate takes its keys from model::sort_key and refresh compares them with the ones made here,
// so both must give the same key for the same download.
model::SortKey RowModel::key_of(std::size_t position) {
  // The two text keys are the lower-cased texts: made once, not per sort.
  switch (static_cast<ListColumn>(query_.sort_column)) {
  case ListColumn::file_name:
    return {0, lower_name(position)};
  case ListColumn::description:
    return {0, lower_description(position)};
  default:
    return model::sort_key(source_.items[position], query_.sort_column, entries_[position].in_queue);
  }
}

// Drops the composed rows but leaves order and filter results alone; the rows are made again when
// next asked for.
void RowModel::invalidate_texts() {
  for (auto& entry : entries_)
    drop_row(entry);
  composed_.clear();
  ++revision_;
}

void RowModel::rebuild() {
  // The queue sets, the search and the lower-cased filters come first, as evaluate reads them for
  // each download. A view of a queue that does not exist leaves view_queue_ empty and so shows
  // nothing.
  queued_ = queued_ids(source_.queues);
  view_queue_.clear();
  if (query_.view.kind == settings::DownloadsView::Kind::queue && query_.view.queue < source_.queues.size()) {
    const auto& items = source_.queues[query_.view.queue].items;
    view_queue_.insert(items.begin(), items.end());
  }
  search_ = prepare_search(query_.search);
  for (std::size_t column = 0; column < k_column_count; ++column) {
    const auto* text = std::get_if<TextFilter>(&query_.filters[column]);
    lower_filters_[column] = text ? text::lower(text->text) : std::string();
  }
  // Clearing before the resize gives every entry a fresh start, with no row or lower-cased text of
  // a download that stood there before.
  entries_.clear();
  // Room for downloads added later, which join without a rebuild.
  entries_.reserve(source_.items.size() + source_.items.size() / 8 + 16);
  entries_.resize(source_.items.size());
  order_.clear();
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    entries_[i].stamp = stamp_of(source_.items[i]);
    evaluate(i);
    if (entries_[i].shown)
      order_.push_back(i);
  }
  sort_order();
  publish_ids();
  composed_.clear();
  composed_count_ = 0;
  built_ = true;
  note_checked();
  ++counters_.rebuilds;
  ++revision_;
}

void RowModel::evaluate(std::size_t position) {
  const auto& item = source_.items[position];
  auto& entry = entries_[position];
  // These flags must be set before context_of is called below, since the context carries them into
  // the cell texts.
  entry.in_queue = queued_.contains(item.id);
  entry.extracting = std::ranges::find(query_.extracting, item.id) != query_.extracting.end();
  entry.volatile_texts = debrid_task(item);
  bool shown = query_.view.kind == settings::DownloadsView::Kind::queue
                   ? view_queue_.contains(item.id)
                   : model::item_in_view(item, query_.view, source_.queues);
  // workspace_keeps gets an empty last argument because the search is tested here, on the name
  // lower-cased once.
  if (shown && query_.workspace)
    shown = workspace_keeps(item, query_.tab, {}) &&
            (search_.empty() || lower_name(position).find(search_) != std::string::npos);
  if (shown && any_filter(query_)) {
    auto context = context_of(entry);
    auto status = status_palette_name(item.status);
    // Ends at the first filter that fails, so the remaining columns' texts are never made.
    for (std::uint64_t column = 0; column < k_column_count && shown; ++column) {
      if (!query_.visible[column] || !is_set(query_.filters[column]))
        continue;
      const auto& filter = query_.filters[column];
      auto kind = static_cast<ListColumn>(column);
      if (std::holds_alternative<TextFilter>(filter) && kind == ListColumn::file_name) {
        // The same test as filter_passes, on the name lower-cased once.
        shown = lower_name(position).find(lower_filters_[column]) != std::string::npos;
      } else if (std::holds_alternative<ChoicesFilter>(filter) &&
                 (kind == ListColumn::queued || kind == ListColumn::status)) {
        shown = filter_passes(filter, column, {}, status, entry.in_queue); // no cell text needed
      } else {
        shown = filter_passes(filter, column, cell_text(item, column, context), status, entry.in_queue);
      }
    }
  }
  entry.shown = shown;
  // Hidden downloads get an empty key; it is made when a later evaluation shows them.
  entry.key =
      shown && sorted(query_) ? model::sort_key(item, query_.sort_column, entry.in_queue) : model::SortKey{};
  if (entry.volatile_texts)
    entry.volatile_status =
        cell_text(item, static_cast<std::uint64_t>(ListColumn::status), context_of(entry));
  else
    entry.volatile_status.clear();
}

// Two different positions never compare as equal. With keys 5, 5, 3 at positions 0, 1, 2,
// descending gives 0, 1, 2 and ascending 2, 0, 1.
bool RowModel::before(std::size_t a, std::size_t b) const {
  if (sorted(query_)) {
    const auto& ka = entries_[a].key;
    const auto& kb = entries_[b].key;
    bool descending = query_.direction == SortDirection::descending;
    if (auto order = std::strong_order(ka.number, kb.number); order != 0)
      return descending ? order > 0 : order < 0;
    if (int order = ka.text.compare(kb.text); order != 0)
      return descending ? order > 0 : order < 0;
  }
  // Equal keys keep the list's order, in both directions.
  return a < b;
}

// std::ranges::sort is not stable; the tie-break in before() is what makes the result definite.
void RowModel::sort_order() {
  if (sorted(query_))
    std::ranges::sort(order_, [this](std::size_t a, std::size_t b) { return before(a, b); });
}

// Must follow every change of order_, so that ids_[n] names the download that row(n) returns.
void RowModel::publish_ids() {
  ids_.clear();
  ids_.reserve(order_.size());
  for (auto position : order_)
    ids_.push_back(entries_[position].stamp.id);
}

// The position stays in composed_ until compact_composed removes it; composed_count_ alone tells
// how many rows are held.
void RowModel::drop_row(Entry& entry) {
  entry.progress_stale = false;
  if (entry.row) {
    entry.row.reset();
    --composed_count_;
  }
}

// A row dropped and composed again is listed twice. With composed_ 7, 3, 7, 5 and no row at 3,
// what remains is 5, 7.
void RowModel::compact_composed() {
  std::erase_if(composed_, [this](std::size_t position) { return !entries_[position].row; });
  std::ranges::sort(composed_);
  auto [first, last] = std::ranges::unique(composed_);
  composed_.erase(first, last);
}

const ListRow& RowModel::row(std::size_t index) {
  // An index past the last row shown throws std::out_of_range.
  auto position = order_.at(index);
  auto& entry = entries_[position];
  // After a change of progress alone these cells are renewed in place and the row's other texts
  // are kept.
  if (entry.row && entry.progress_stale) {
    const auto& item = source_.items[position];
    auto context = context_of(entry);
    for (auto column : {ListColumn::status, ListColumn::time_left, ListColumn::transfer_rate,
                        ListColumn::peers, ListColumn::share_ratio, ListColumn::progress}) {
      auto c = static_cast<std::uint64_t>(column);
      entry.row->cells[c] = cell_text(item, c, context);
    }
    std::tie(entry.row->progress_known, entry.row->progress) = progress_of(item);
    entry.progress_stale = false;
    ++counters_.rows_updated;
  }
  if (!entry.row) {
    entry.row = make_row(source_.items[position], context_of(entry));
    ++composed_count_;
    ++counters_.rows_composed;
    composed_.push_back(position);
    // Keeps composed_ from growing without end when rows are dropped and composed again many
    // times.
    if (composed_.size() > 4 * k_row_cache)
      compact_composed();
  }
  return *entry.row;
}

void RowModel::prepare(std::size_t first, std::size_t count) {
  first = std::min(first, order_.size());
  auto last = std::min(order_.size(), first + count);
  for (auto index = first; index < last; ++index)
    row(index);
  // The requested rows come on top of the cache allowance: with 40 requested, nothing is dropped
  // until more than k_row_cache + 40 are held.
  if (composed_count_ <= k_row_cache + (last - first))
    return;
  // Holds positions, not row indexes, to match what composed_ lists. A position listed twice there
  // does no harm, as drop_row ignores an entry without a row.
  std::unordered_set<std::size_t> keep(order_.begin() + static_cast<std::ptrdiff_t>(first),
                                       order_.begin() + static_cast<std::ptrdiff_t>(last));
  for (auto position : composed_)
    if (!keep.contains(position))
      drop_row(entries_[position]);
  compact_composed();
}

} // namespace tov::list
