#pragma once
// The ids of the downloads: each is given once, from a counter that stays
// above every id in the list and never wraps. The counter's largest value is
// never given out: a counter there means no id is left, and an add is then
// refused.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "app/model/item.hpp"

namespace tov::model {

inline constexpr std::uint64_t k_no_id_left = UINT64_MAX;

// `next_id` raised above every id of `items`, and to at least 1.
std::uint64_t next_id_above(std::span<const Item> items, std::uint64_t next_id);

// The counter's id, and the counter raised past it; none when no id is left.
std::optional<std::uint64_t> take_id(std::uint64_t& next_id);

// Gives every item whose id an earlier item already has a new id taken from
// `next_id` (already above every id). The ids changed, as (old, new).
std::vector<std::pair<std::uint64_t, std::uint64_t>> renumber_repeated_ids(std::vector<Item>& items,
                                                                           std::uint64_t& next_id);

} // namespace tov::model
