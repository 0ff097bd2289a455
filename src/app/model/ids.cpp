#include "app/model/ids.hpp"

#include <algorithm>
#include <unordered_set>

namespace tov::model {

std::uint64_t next_id_above(std::span<const Item> items, std::uint64_t next_id) {
  std::uint64_t above = std::max<std::uint64_t>(next_id, 1);
  for (const Item& item : items)
    // NOTE: an id at the top leaves nothing above it; the counter then stays
    // at the top, where no id is left, instead of wrapping to 0.
    above = std::max(above, item.id == k_no_id_left ? k_no_id_left : item.id + 1);
  return above;
}

std::optional<std::uint64_t> take_id(std::uint64_t& next_id) {
  if (next_id >= k_no_id_left)
    return std::nullopt;
  return next_id++;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> renumber_repeated_ids(std::vector<Item>& items,
                                                                           std::uint64_t& next_id) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> changed;
  std::unordered_set<std::uint64_t> seen;
  seen.reserve(items.size());
  for (Item& item : items) {
    if (seen.insert(item.id).second)
      continue;
    auto fresh = take_id(next_id);
    if (!fresh)
      break; // kept as they are: the list then refuses every add
    changed.emplace_back(item.id, *fresh);
    item.id = *fresh;
    seen.insert(*fresh);
  }
  return changed;
}

} // namespace tov::model
