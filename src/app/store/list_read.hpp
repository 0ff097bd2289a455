#pragma once
// Reading the list file while keeping the items that read: the loader's way,
// so that one damaged item does not cost the others.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "app/store/list_file.hpp"
#include "platform/small_file.hpp"

namespace tov::store {

// An element of `items` that did not read: its place in the array and why.
struct SkippedItem {
  std::size_t index = 0;
  std::string reason;
};

struct ReadList {
  ListFile file;
  std::vector<SkippedItem> skipped;
  // Settings whose values did not read: each kept its default.
  std::vector<settings::UnreadSetting> unread_settings;

  // Everything read as the strict reader reads it.
  bool whole() const { return skipped.empty() && unread_settings.empty(); }
};

// As read_list_file, except that an item that does not read is left out and
// named in `skipped`, and a setting whose value does not read keeps its
// default and is named in `unread_settings`, instead of making the whole
// file unreadable. Text that breaks off (a truncated file) is still
// unreadable.
json::Result<ReadList> read_list_keeping_items(std::string_view bytes);
// The same, letting go of the bytes as soon as they are no longer needed.
json::Result<ReadList> read_list_keeping_items(std::string&& bytes);

// The same, read from a file open_small_file opened, a piece at a time: its
// bytes are never all held. Or the errno that stopped the reading (EFBIG
// past list_size_limit()).
std::expected<json::Result<ReadList>, int> read_list_keeping_items(const platform::OpenSmallFile& file);

// Whether the open file reads as a list, as parse_list_file would read its
// bytes, without keeping what it holds; false when it cannot be read.
bool reads_as_list(const platform::OpenSmallFile& file);

} // namespace tov::store
