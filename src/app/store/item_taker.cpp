#include "app/store/item_taker.hpp"

#include <utility>

#include "base/json_record.hpp"

namespace tov::store {

void ItemTaker::operator()(const json::Tape& element) {
  json::Reader reader(element);
  if (auto item = model::read_list_item(reader)) {
    if (keep == Keep::items)
      items.items.push_back(std::move(*item));
  } else {
    items.skipped.push_back({index, item.error().message()});
  }
  ++index;
}

} // namespace tov::store
