#pragma once
// Reading the list file while keeping the items that read: the loader's way,
// so that one damaged item does not cost the others.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/store/list_file.hpp"

namespace tov::store {

// An element of `items` that did not read: its place in the array and why.
struct SkippedItem {
  std::size_t index = 0;
  std::string reason;
};

struct ReadList {
  ListFile file;
  std::vector<SkippedItem> skipped;
};

// As read_list_file, except that an item that does not read is left out and
// named in `skipped` instead of making the whole file unreadable. Text that
// breaks off (a truncated file) is still unreadable.
json::Result<ReadList> read_list_keeping_items(std::string_view bytes);
// The same, letting go of the bytes as soon as they are no longer needed.
json::Result<ReadList> read_list_keeping_items(std::string&& bytes);

// Whether the bytes read as a list, as parse_list_file would, without
// keeping what they hold.
bool reads_as_list(std::string_view bytes);

} // namespace tov::store
