/*
 * Picks the items a view shows and puts them in the order of one column. item_in_view decides what
 * belongs, sort_key turns an item's column into a number and a text, and ids_shown_in_order builds
 * these keys before sorting them with key_less. The result points into the caller's items, so it
 * holds only while that storage stays in place.
 */
#include "app/settings/display_order.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <unordered_set>

#include "app/model/datetext.hpp"
#include "base/text_case.hpp"
#include "engine/download/job.hpp"

namespace tov::model {
namespace {

bool complete(const Item& item) {
  return item.status == DownloadStatus::complete;
}

double current_speed(const Item& item) {
  return item.runtime.task ? item.runtime.speed : 0.0;
}

double peers(const Item& item) {
  if (!item.torrent || !item.runtime.task || !item.runtime.progress)
    return 0;
  return static_cast<double>(item.runtime.progress->connections.size());
}

double last_try_seconds(const Item& item) {
  if (!item.last_try)
    return 0;
  // A date that does not parse counts as 0, the same as a missing one.
  auto at = parse_date_text(*item.last_try);
  // Taken as written: the local clock's reading, without a zone.
  return at ? static_cast<double>(at->time_since_epoch().count()) : 0.0;
}

bool key_less(const SortKey& a, const SortKey& b) {
  // A plain < on doubles gives no consistent order once a NaN appears, which the sort requires;
  // the total order covers it. The text decides only between equal numbers.
  if (auto order = std::strong_order(a.number, b.number); order != 0)
    return order < 0;
  return a.text < b.text;
}

} // namespace

bool item_in_view(const Item& item, const settings::DownloadsView& view, std::span<const Queue> queues) {
  using Kind = settings::DownloadsView::Kind;
  auto category_fits = [&] { return !view.category || item.category == *view.category; };
  switch (view.kind) {
  case Kind::all:
    return true;
  case Kind::cat:
    // Without a category this view shows nothing, whereas unfinished and finished then accept
    // every category.
    return view.category && item.category == *view.category;
  case Kind::unfinished:
    return !complete(item) && category_fits();
  case Kind::finished:
    return complete(item) && category_fits();
  case Kind::queue:
    // The range check must come first: with two queues, a view of queue 2 shows nothing instead of
    // reading past the end.
    return view.queue < queues.size() &&
           std::ranges::find(queues[view.queue].items, item.id) != queues[view.queue].items.end();
  }
  return false;
}

SortKey sort_key(const Item& item, std::uint64_t column, bool in_queue) {
  auto size = item.size;
  auto done = static_cast<double>(item.downloaded);
  // A number that names no column, such as 13, matches no case and sorts by description.
  switch (static_cast<ListColumn>(column)) {
  case ListColumn::file_name:
    return {0, text::lower(item.file_name)};
  case ListColumn::queued:
    return {in_queue ? 1.0 : 0.0, {}};
  case ListColumn::size:
    return {static_cast<double>(size.value_or(0)), {}};
  case ListColumn::status:
    // 2 puts finished items above an unfinished one that has all its bytes, whose ratio is 1.
    if (complete(item))
      return {2, {}};
    return {size && *size > 0 ? done / static_cast<double>(*size) : 0.0, {}};
  case ListColumn::time_left: {
    if (!size)
      return {std::numeric_limits<double>::max(), {}};
    // Compared before subtracting, so a download past its stated size has 0 left.
    double left = *size > item.downloaded ? static_cast<double>(*size - item.downloaded) : 0.0;
    // The floor of 1 avoids dividing by zero: 5000 bytes left give 5000 without a task and 50 at a
    // speed of 100.
    double speed = item.runtime.task ? std::max(item.runtime.speed, 1.0) : 1.0;
    return {left / speed, {}};
  }
  case ListColumn::transfer_rate:
    return {current_speed(item), {}};
  case ListColumn::last_try:
    return {last_try_seconds(item), {}};
  case ListColumn::description:
    break;
  case ListColumn::added:
    return {static_cast<double>(item.id), {}};
  case ListColumn::source:
    return {item.torrent ? 1.0 : 0.0, {}};
  case ListColumn::peers:
    return {peers(item), {}};
  case ListColumn::share_ratio:
    if (item.torrent && item.downloaded > 0)
      return {static_cast<double>(item.torrent->uploaded) / done, {}};
    return {0, {}};
  case ListColumn::progress:
    if (complete(item))
      return {1, {}};
    // Unfinished items of unknown or zero size get -1, below the 0 of one not yet begun; 150 of
    // 200 bytes give 0.75.
    if (size && *size > 0) {
      float part = static_cast<float>(std::min(item.downloaded, *size)) / static_cast<float>(*size);
      return {static_cast<double>(part), {}};
    }
    return {-1, {}};
  }
  return {0, text::lower(item.description)};
}

std::vector<const Item*> ids_shown_in_order(std::span<const Item> items, std::span<const Queue> queues,
                                            const settings::DownloadsView& view, std::uint64_t column,
                                            SortDirection direction) {
  std::vector<const Item*> shown;
  if (direction == SortDirection::unsorted) {
    for (const auto& item : items)
      if (item_in_view(item, view, queues))
        shown.push_back(&item);
    return shown;
  }
  std::unordered_set<std::uint64_t> queued;
  for (const auto& queue : queues)
    queued.insert(queue.items.begin(), queue.items.end());
  std::vector<std::pair<SortKey, const Item*>> keyed;
  for (const auto& item : items)
    if (item_in_view(item, view, queues))
      keyed.emplace_back(sort_key(item, column, queued.contains(item.id)), &item);
  bool descending = direction == SortDirection::descending;
  // Descending swaps the operands instead of negating the result: a negated comparison would call
  // equal keys less than each other, which breaks the sort and the list order of ties.
  std::ranges::stable_sort(keyed, [descending](const auto& a, const auto& b) {
    return descending ? key_less(b.first, a.first) : key_less(a.first, b.first);
  });
  shown.reserve(keyed.size());
  for (const auto& [key, item] : keyed)
    shown.push_back(item);
  return shown;
}

} // namespace tov::model
