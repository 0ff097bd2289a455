/*
 * Turns scanned list elements, one per call, into items or skipped entries. An element that fails
 * is walked again from its start by a fresh reader, to save what still identifies it.
 */
#include "app/store/item_taker.hpp"

#include <limits>
#include <utility>

#include "base/json_record.hpp"

namespace tov::store {

ElementKeys element_keys(json::Reader reader) {
  ElementKeys out;
  if (reader.peek() != json::Next::object || !reader.begin_object("a download"))
    return out;
  while (!out.id || !out.url) {
    auto key = reader.next_key();
    if (!key || !*key)
      break;
    // A field that does not read tells nothing; the other one may still.
    json::Reader field = reader;
    if (**key == "id" && !out.id) {
      if (auto id = field.read_unsigned(std::numeric_limits<std::uint64_t>::max(), "u64")) {
        out.id = *id;
        reader = field;
        continue;
      }
    } else if (**key == "url" && !out.url) {
      if (auto url = field.read_string()) {
        out.url = std::string(*url);
        reader = field;
        continue;
      }
    }
    // Only the copy has moved, so the reader still stands before the value. A second "id" after
    // one that read is passed over here too.
    if (!reader.skip_value())
      break;
  }
  return out;
}

void ItemTaker::operator()(const json::Tape& element) {
  json::Reader reader(element);
  if (auto item = model::read_list_item(reader)) {
    if (keep == Keep::items)
      items.items.push_back(std::move(*item));
  } else {
    ElementKeys keys = element_keys(json::Reader(element));
    items.skipped.push_back({index, item.error().message(), keys.id, std::move(keys.url)});
  }
  // Counts failed elements as well, so a skipped entry's index is its place among all elements
  // handed in.
  ++index;
}

} // namespace tov::store
