#pragma once
// What a list file broken inside its text (cut short by a full disk or a
// crash of another program, or damaged in place) still holds: every item
// that stands whole, before the damage and after it, and every member of
// the list (settings, queues, layouts) whose text is whole. The reading
// picks up again after the damage at the next whole item, or at the next
// member of the list where the writer's layout shows where one begins. The
// pieces are put together as the writer would have written them and read
// the loader's way.
//
// Threads: any; pure.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/store/list_read.hpp"

namespace tov::store {

// A place among a list's downloads where the damage cost some: before the
// download that reads at `before` (or at the end), and the id of the one
// lost where that still reads.
struct ItemGap {
  std::size_t before = 0;
  std::optional<std::uint64_t> id = std::nullopt;
  std::optional<std::string> url = std::nullopt; // the lost one's, where it still reads
};

// A list setting damaged inside: where entries were lost (the count of
// whole ones before each), the leading fields of each that stand whole
// (which may still tell which entry it was), and whether its end was lost
// as well.
struct CutSettingList {
  std::string key;
  std::vector<std::size_t> gaps;
  std::vector<std::string> gap_texts;
  bool cut_off = false;
};

struct SalvagedList {
  ReadList read;
  std::size_t damage_at = 0; // the first byte where the text stops being a list
  bool items_whole = false;  // the damage cost no item: every item of the file read
  std::vector<ItemGap> gaps; // where the damage cost downloads
  // Members the damage cost: `read` holds their defaults, not the file's.
  bool settings_lost = false;
  bool queues_lost = false;
  bool layouts_lost = false; // either of the two column layouts
  // Settings or queues the damage cut short: `read` holds the entries that
  // stand whole before the damage (with defaults for the rest of the
  // settings), and the entries after it are lost.
  bool settings_cut = false;
  bool queues_cut = false;
  // Of those, damaged amid their entries rather than cut: the entries after
  // the damage that stand whole are kept as well.
  bool settings_broken_inside = false;
  bool queues_broken_inside = false;
  // Of cut queues, where queues were lost: the count of whole ones before
  // each, and of each the leading fields that stand whole (as an object's
  // text), which may still give its name.
  std::vector<std::size_t> queue_gaps;
  std::vector<std::string> queue_gap_texts;
  bool queues_cut_off = false; // the end of the queues was lost as well
  // Of cut settings, the keys whose values stand whole; of those, the lists
  // that hold only the entries that stand whole (a list of sign-ins with a
  // byte no reader takes in one of them) are `settings_cut_lists`.
  std::vector<std::string> settings_whole;
  std::vector<CutSettingList> settings_cut_lists;
};

// None when the text is whole (its fault, if any, is not where it breaks
// off), when it is no list, or when no item stands whole in it.
std::optional<SalvagedList> salvage_list(std::string_view text);

} // namespace tov::store
