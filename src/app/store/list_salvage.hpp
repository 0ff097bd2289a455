#pragma once
// What a list file broken inside its text (cut short by a full disk or a
// crash of another program, or damaged in place) still holds: every item
// that stands whole before the damage, and the members of the list before
// it. The text up to the end of the last whole item (or of the last whole
// member after the items) is closed as the writer would have closed it and
// read the loader's way; what follows the damage is lost.
//
// Threads: any; pure.

#include <cstddef>
#include <optional>
#include <string_view>

#include "app/store/list_read.hpp"

namespace tov::store {

struct SalvagedList {
  ReadList read;
  std::size_t damage_at = 0; // the byte where the text stops being a list
  bool items_whole = false;  // the damage lies after the items: all of them read
};

// None when the text is whole (its fault, if any, is not where it breaks
// off), when the damage lies before the items, or when no item stands whole
// before it.
std::optional<SalvagedList> salvage_list(std::string_view text);

} // namespace tov::store
