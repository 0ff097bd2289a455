/*
 * Measures bencoded values in place and rebuilds a torrent's top-level dictionary around a longer
 * tracker list. value_end finds where a value stops; read_string, read_list and top_level_entries
 * cut the bytes along those ends, and torrent_trackers and with_trackers work on the resulting
 * entries. Values other than the tracker ones are carried as raw bytes and never decoded. Nothing
 * is shared between calls, and malformed input travels up as an empty optional or, from
 * torrent_trackers, an empty list.
 */
#include "torrent/announce.hpp"

#include <algorithm>
#include <charconv>

#include "base/utf8.hpp"
#include "base/white_space.hpp"

namespace tov::torrent {
namespace {

// Bounds the recursion of value_end, which spends a stack frame on each nested list or dictionary.
constexpr int k_max_announce_depth = 64;

// The end of the bencoded value at `at`, or none.
std::optional<std::size_t> value_end(std::string_view bytes, std::size_t at, int depth = 0) {
  if (at >= bytes.size() || depth > k_max_announce_depth)
    return std::nullopt;
  const char kind = bytes[at];
  if (kind == 'i') {
    // Only the presence of something between "i" and "e" is checked, not that it is a number:
    // "i42e" ends at 4, "ie" is refused.
    const std::size_t end = bytes.find('e', at + 1);
    if (end == std::string_view::npos || end == at + 1)
      return std::nullopt;
    return end + 1;
  }
  // Dictionaries are walked like lists, without pairing keys and values; top_level_entries does
  // the pairing for the outermost one. For "l4:spame" the string ends at 7, where the "e" stands,
  // so the list ends at 8.
  if (kind == 'l' || kind == 'd') {
    std::size_t next = at + 1;
    while (next < bytes.size() && bytes[next] != 'e') {
      auto end = value_end(bytes, next, depth + 1);
      if (!end)
        return std::nullopt;
      next = *end;
    }
    if (next >= bytes.size())
      return std::nullopt;
    return next + 1;
  }
  if (kind >= '0' && kind <= '9') {
    const std::size_t colon = bytes.find(':', at);
    if (colon == std::string_view::npos)
      return std::nullopt;
    std::size_t length = 0;
    const auto parsed = std::from_chars(bytes.data() + at, bytes.data() + colon, length);
    // The number must reach right up to the colon, so "4x:spam" fails. The length is compared with
    // what remains after the colon, because adding it to the position first could overflow. In
    // "4:spam" 4 bytes remain, and the end is 6.
    if (parsed.ec != std::errc() || parsed.ptr != bytes.data() + colon || length > bytes.size() - colon - 1)
      return std::nullopt;
    return colon + 1 + length;
  }
  return std::nullopt;
}

std::optional<std::string> read_string(std::string_view raw) {
  if (raw.empty() || raw[0] < '0' || raw[0] > '9')
    return std::nullopt;
  auto end = value_end(raw, 0);
  // The string has to fill `raw` entirely: "4:spam" is read, "4:spamx" is not.
  if (!end || *end != raw.size())
    return std::nullopt;
  return std::string(raw.substr(raw.find(':') + 1));
}

// The items of a raw list, or none.
std::optional<std::vector<std::string_view>> read_list(std::string_view raw) {
  if (raw.empty() || raw[0] != 'l')
    return std::nullopt;
  // The items are views into `raw` and live no longer than its bytes.
  std::vector<std::string_view> items;
  std::size_t next = 1;
  while (next < raw.size() && raw[next] != 'e') {
    auto end = value_end(raw, next);
    if (!end)
      return std::nullopt;
    items.push_back(raw.substr(next, *end - next));
    next = *end;
  }
  // Refuses both a list without its closing "e" and one with bytes after it.
  if (next + 1 != raw.size())
    return std::nullopt;
  return items;
}

// The length is in bytes, not characters, as bencoding counts it.
std::string encode_string(std::string_view text) {
  return std::to_string(text.size()) + ":" + std::string(text);
}

} // namespace

std::optional<std::vector<std::pair<std::string, std::string>>> top_level_entries(std::string_view bytes) {
  if (bytes.empty() || bytes[0] != 'd')
    return std::nullopt;
  std::vector<std::pair<std::string, std::string>> entries;
  std::size_t next = 1;
  while (next < bytes.size() && bytes[next] != 'e') {
    auto key_end = value_end(bytes, next);
    if (!key_end)
      return std::nullopt;
    auto key = read_string(bytes.substr(next, *key_end - next));
    if (!key)
      return std::nullopt;
    // A key with no value fails here, since the closing "e" does not begin a value.
    auto end = value_end(bytes, *key_end);
    if (!end)
      return std::nullopt;
    entries.emplace_back(std::move(*key), std::string(bytes.substr(*key_end, *end - *key_end)));
    next = *end;
  }
  if (next + 1 != bytes.size())
    return std::nullopt;
  return entries;
}

// One item of the wrong type refuses the whole value. Empty tiers are kept, so with_trackers
// writes them back.
std::optional<std::vector<std::vector<std::string>>> read_tier_list(std::string_view raw) {
  auto tiers = read_list(raw);
  if (!tiers)
    return std::nullopt;
  std::vector<std::vector<std::string>> out;
  for (std::string_view tier : *tiers) {
    auto items = read_list(tier);
    if (!items)
      return std::nullopt;
    std::vector<std::string> addresses;
    for (std::string_view item : *items) {
      auto text = read_string(item);
      if (!text)
        return std::nullopt;
      addresses.push_back(std::move(*text));
    }
    out.push_back(std::move(addresses));
  }
  return out;
}

std::vector<std::string> torrent_trackers(std::string_view bytes) {
  auto entries = top_level_entries(bytes);
  if (!entries)
    return {};
  // A tier list with any tier names the trackers and "announce" is not
  // looked at, as engines read a torrent; an empty one leaves "announce".
  std::vector<std::string> candidates;
  // Set by the presence of a tier, not of an address: "llee" holds one empty tier, so the result
  // is empty even when "announce" names a tracker. A list that cannot be read leaves it false.
  bool from_list = false;
  const auto list = std::ranges::find_if(*entries, [](const auto& e) { return e.first == "announce-list"; });
  if (list != entries->end())
    if (auto tiers = read_tier_list(list->second); tiers && !tiers->empty()) {
      from_list = true;
      for (auto& tier : *tiers)
        for (auto& address : tier)
          candidates.push_back(std::move(address));
    }
  if (!from_list) {
    const auto single = std::ranges::find_if(*entries, [](const auto& e) { return e.first == "announce"; });
    if (single != entries->end())
      if (auto text = read_string(single->second))
        candidates.push_back(std::move(*text));
  }
  std::vector<std::string> trackers;
  for (const std::string& candidate : candidates) {
    // Cleaned and trimmed before the comparison, so addresses that differ only in outer white
    // space count as one.
    std::string address(text::trim(utf8::sanitized(candidate)));
    if (!address.empty() && std::ranges::find(trackers, address) == trackers.end())
      trackers.push_back(std::move(address));
  }
  return trackers;
}

std::optional<std::pair<std::string, std::uint64_t>> with_trackers(std::string_view bytes,
                                                                   const std::vector<std::string>& added) {
  auto entries = top_level_entries(bytes);
  if (!entries)
    return std::nullopt;
  const std::vector<std::string> current = torrent_trackers(bytes);
  std::vector<std::string> fresh;
  for (const std::string& text : added) {
    std::string address(text::trim(text));
    if (address.empty() || std::ranges::find(current, address) != current.end() ||
        std::ranges::find(fresh, address) != fresh.end())
      continue;
    fresh.push_back(std::move(address));
  }
  // With nothing to add the bytes go back untouched, without even sorting the keys.
  if (fresh.empty())
    return std::pair{std::string(bytes), std::uint64_t{0}};

  std::vector<std::vector<std::string>> tiers;
  const auto list = std::ranges::find_if(*entries, [](const auto& e) { return e.first == "announce-list"; });
  if (list != entries->end()) {
    auto read = read_tier_list(list->second);
    if (!read)
      return std::nullopt;
    tiers = std::move(*read);
  }
  // A first tier list starts with the tracker from "announce", because readers that find tiers no
  // longer look at that key and would lose it.
  if (tiers.empty())
    for (const std::string& address : current)
      tiers.push_back({address});
  for (const std::string& address : fresh)
    tiers.push_back({address});

  std::string encoded = "l";
  for (const auto& tier : tiers) {
    encoded += "l";
    for (const std::string& address : tier)
      encoded += encode_string(address);
    encoded += "e";
  }
  encoded += "e";
  if (list != entries->end())
    list->second = std::move(encoded);
  else
    entries->emplace_back("announce-list", std::move(encoded));
  // A torrent with no "announce" gets the first address of the first tier that has one.
  if (std::ranges::none_of(*entries, [](const auto& e) { return e.first == "announce"; }))
    for (const auto& tier : tiers)
      if (!tier.empty()) {
        entries->emplace_back("announce", encode_string(tier.front()));
        break;
      }
  // Bencoding wants keys in byte order, and a new entry was appended at the end. The sort is
  // stable so that, of two equal keys, the one changed above stays first and is the one read back.
  std::ranges::stable_sort(*entries, {}, &std::pair<std::string, std::string>::first);
  std::string out = "d";
  for (const auto& [key, value] : *entries)
    out += encode_string(key) + value;
  out += "e";
  // Counted by reading the result again, so added addresses that become equal once cleaned are
  // counted once.
  const std::uint64_t count = torrent_trackers(out).size() - current.size();
  return std::pair{std::move(out), count};
}

} // namespace tov::torrent
