#include "app/store/list_room.hpp"

#include <algorithm>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "app/store/file_bytes.hpp"
#include "base/json_record.hpp"

namespace tov::store {
namespace {

struct Room {
  std::uint64_t saved = 0; // the list as last written or read
  std::uint64_t added = 0; // the items added since
};

std::mutex g_mutex;
std::map<std::filesystem::path, Room> g_rooms; // one per list path

} // namespace

std::string list_full_text() {
  return fmt::format(
      "the download list is full: saved, it would be larger than {}, the most the program reads "
      "back; remove downloads from the list to add more",
      list_size_limit_text());
}

void note_list_size(const std::filesystem::path& list_path, std::uint64_t bytes) {
  std::lock_guard lock(g_mutex);
  g_rooms.insert_or_assign(list_path, Room{bytes, 0});
}

std::expected<void, std::string> take_list_room(const std::filesystem::path& list_path,
                                                std::uint64_t item_bytes) {
  std::lock_guard lock(g_mutex);
  Room& room = g_rooms[list_path];
  const std::uint64_t limit = list_size_limit();
  const std::uint64_t used = room.saved + room.added;
  if (used > limit || item_bytes > limit - used)
    return std::unexpected(list_full_text());
  room.added += item_bytes;
  return {};
}

std::uint64_t saved_item_size(const model::Item& item) {
  if (!item.is_saved())
    return 0;
  auto alone = json::write(item, json::Style::pretty);
  if (!alone)
    return 0;
  // In the list each line is 4 spaces deeper, and ",\n    " stands before it.
  const auto lines = static_cast<std::uint64_t>(std::ranges::count(*alone, '\n')) + 1;
  return alone->size() + 4 * lines + 2;
}

} // namespace tov::store
