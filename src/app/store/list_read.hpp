#pragma once
// Reading the list file while keeping the items that read: the loader's way,
// so that one damaged item does not cost the others.

#include <algorithm>
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/entries_keeping.hpp"
#include "app/store/list_file.hpp"
#include "platform/small_file.hpp"

namespace tov::store {

// The members of the list in the array form's order.
inline constexpr std::array<std::string_view, 7> k_list_members{
    "next_id", "items", "columns", "workspace_columns", "settings", "queues", "version"};
inline constexpr std::size_t k_items_member = 1;
inline constexpr std::size_t k_settings_member = 4;

// An element of `items` that did not read: its place in the array and why.
struct SkippedItem {
  std::size_t index = 0;
  std::string reason;
  // Its "id" and "url" where they still read: a backup's copy of it is
  // found by them.
  std::optional<std::uint64_t> id = std::nullopt;
  std::optional<std::string> url = std::nullopt;
};

// A member of the list (next_id, items, columns, workspace_columns,
// settings, queues, version) whose value did not read: it keeps its default.
// With `entries`, only some entries of it did not read (or it was given a
// second time, and the first value stands) and the rest is kept.
struct UnreadMember {
  std::string key;
  std::string reason;
  bool entries = false;
  bool again = false; // given a second time: the first value stands
  // Of a queue that did not read: the count of queues read before it, and
  // its name where that still reads.
  std::optional<std::size_t> place = std::nullopt;
  std::optional<std::string> name = std::nullopt;
  friend bool operator==(const UnreadMember&, const UnreadMember&) = default;
};

// The members of the list and the settings the file gives a value for,
// whether that value read or not. A reader fills in what a file lacks with
// defaults: only what the file gives is its own.
struct GivenKeys {
  std::array<bool, k_list_members.size()> members{};
  std::bitset<settings::k_field_count> settings;

  bool member(std::string_view key) const {
    const auto found = std::ranges::find(k_list_members, key);
    return found != k_list_members.end() && members[static_cast<std::size_t>(found - k_list_members.begin())];
  }
  bool setting(std::string_view key) const {
    const std::optional<std::size_t> position = settings::settings_field_from_name(key);
    return position && settings[*position - 1];
  }
};

struct ReadList {
  ListFile file;
  GivenKeys given;
  std::vector<SkippedItem> skipped;
  // Settings whose values did not read: each kept its default.
  std::vector<settings::UnreadSetting> unread_settings;
  // Members whose values (or some of whose entries) did not read.
  std::vector<UnreadMember> unread_members;
  // The entries of list settings that did not read (each also named in
  // `unread_members`), with their places and identities.
  std::vector<settings::LostEntry> lost_entries;

  // Everything read as the strict reader reads it.
  bool whole() const { return skipped.empty() && unread_settings.empty() && unread_members.empty(); }
  bool member_unread(std::string_view key) const {
    for (const auto& member : unread_members)
      if (member.key == key)
        return true;
    return false;
  }
};

// As read_list_file, except that an item that does not read is left out and
// named in `skipped`, a setting whose value does not read keeps its default
// and is named in `unread_settings`, and a member of the list whose value
// does not read (or is given twice, or is missing where required) keeps its
// default and is named in `unread_members`, instead of making the whole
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
