#include "app/store/item_taker.hpp"

#include <limits>
#include <utility>

#include "base/json_record.hpp"

namespace tov::store {

std::optional<std::uint64_t> element_id(json::Reader reader) {
  if (reader.peek() != json::Next::object || !reader.begin_object("a download"))
    return std::nullopt;
  while (true) {
    auto key = reader.next_key();
    if (!key || !*key)
      return std::nullopt;
    if (**key == "id") {
      auto id = reader.read_unsigned(std::numeric_limits<std::uint64_t>::max(), "u64");
      return id ? std::optional(*id) : std::nullopt;
    }
    if (!reader.skip_value())
      return std::nullopt;
  }
}

void ItemTaker::operator()(const json::Tape& element) {
  json::Reader reader(element);
  if (auto item = model::read_list_item(reader)) {
    if (keep == Keep::items)
      items.items.push_back(std::move(*item));
  } else {
    items.skipped.push_back({index, item.error().message(), element_id(json::Reader(element))});
  }
  ++index;
}

} // namespace tov::store
