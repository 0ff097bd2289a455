#pragma once
// The downloads of the chosen view in the order of the sorted column, without
// drawing anything: the details panel, finding the next match and the
// commands on the downloads as shown all use this order.
//
// Threads: the list's owner.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/model/item.hpp"
#include "app/model/queue.hpp"
#include "app/settings/fields.hpp"

namespace tov::model {

// The columns of the downloads list.
enum class ListColumn : std::uint8_t {
  file_name,
  queued,
  size,
  status,
  time_left,
  transfer_rate,
  last_try,
  description,
  added,
  source,
  peers,
  share_ratio,
  progress,
};
inline constexpr std::size_t k_list_columns = 13;

enum class SortDirection : std::uint8_t { descending = 0, ascending = 1, unsorted = 2 };

// A record's sort key: the number (compared in the IEEE total order), then
// the text (byte by byte).
struct SortKey {
  double number = 0;
  std::string text;
};

// Whether the record belongs to what the side panel's view shows.
bool item_in_view(const Item& item, const settings::DownloadsView& view, std::span<const Queue> queues);

// `in_queue`: whether the record's id stands in any queue.
SortKey sort_key(const Item& item, std::uint64_t column, bool in_queue);

// The records of the view, in display order; equal keys keep list order in
// both directions.
std::vector<const Item*> ids_shown_in_order(std::span<const Item> items, std::span<const Queue> queues,
                                            const settings::DownloadsView& view, std::uint64_t column,
                                            SortDirection direction);

} // namespace tov::model
