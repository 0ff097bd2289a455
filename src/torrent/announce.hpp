#pragma once
// A .torrent's tracker list, read and extended without touching the bytes of
// any other entry: the info dictionary (and so the info hash) stays exactly
// as the torrent spells it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tov::torrent {

// The top-level dictionary's entries in file order: (key, the value's raw
// bencoded bytes). None when the bytes are not one whole bencoded dictionary.
std::optional<std::vector<std::pair<std::string, std::string>>> top_level_entries(std::string_view bytes);

// A raw "announce-list" value as tiers of addresses; none when it is not a
// list of lists of strings.
std::optional<std::vector<std::vector<std::string>>> read_tier_list(std::string_view raw);

// Every tracker address the torrent names, each once, in order, trimmed:
// those of every tier of "announce-list" when it has a tier, else the one
// of "announce". Bytes that are not UTF-8 read as U+FFFD.
std::vector<std::string> torrent_trackers(std::string_view bytes);

// The bytes with `added` appended to the announce list, one tier each
// (trimmed; empty texts, the torrent's own trackers and repeats skipped),
// and the number of trackers that are new. None when the bytes are not a
// .torrent (or its announce list is not a list of tiers).
std::optional<std::pair<std::string, std::uint64_t>> with_trackers(std::string_view bytes,
                                                                   const std::vector<std::string>& added);

} // namespace tov::torrent
