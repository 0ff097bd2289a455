#pragma once
// The list file's items read from the tapes a scan hands out, one element at
// a time: the loader's threads share this.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/model/item.hpp"
#include "app/store/list_read.hpp"
#include "base/json_reader.hpp"

namespace tov::store {

// The items of the file, and the ones that did not read.
struct ItemsRead {
  std::vector<model::Item> items;
  std::vector<SkippedItem> skipped;
};

// The "id" and "url" of a list element that did not read as a download,
// where those members still read; the reader stands on the element.
struct ElementKeys {
  std::optional<std::uint64_t> id;
  std::optional<std::string> url;
};
ElementKeys element_keys(json::Reader reader);

enum class Keep : std::uint8_t { items, none };

// The items as a scan hands them out, each from a tape of its own: the tokens
// of 100,000 downloads are never held at once. Without `keep`, the items that
// read are checked and dropped.
struct ItemTaker {
  Keep keep;
  ItemsRead items;
  std::size_t index = 0; // of the next element

  void operator()(const json::Tape& element);
};

} // namespace tov::store
