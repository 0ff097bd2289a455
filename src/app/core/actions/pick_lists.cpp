/*
 * Builds plain lists from records passed in or looked up, leaving out entries that do not qualify
 * and changing none of the sources. A result can therefore be shorter than its input, and a
 * position in it is not a position in the source.
 */
#include "app/core/actions/pick_lists.hpp"

#include <algorithm>

#include "app/model/address.hpp"
#include "engine/download/job.hpp"
#include "i18n/i18n.hpp"
#include "i18n/language_pick.hpp"

namespace tov::app {

std::vector<QueueMenuEntry> queue_menu_entries(const std::vector<model::Queue>& queues,
                                               std::span<const std::uint64_t> selected,
                                               const QueueMenu& menu) {
  std::vector<QueueMenuEntry> entries;
  // The index stored is the queue's place in `queues`, not the menu row: with the second of three
  // queues left out, the entries carry 0, 2 and none.
  for (std::size_t index = 0; index < queues.size(); ++index) {
    const model::Queue& queue = queues[index];
    if (menu.skip_flagged && menu.skip_flagged(queue))
      continue;
    // With nothing selected this test holds for each queue, so the menu shrinks to its last entry.
    if (menu.skip_holding_all && std::ranges::all_of(selected, [&](std::uint64_t id) {
          return std::ranges::find(queue.items, id) != queue.items.end();
        }))
      continue;
    std::string entry;
    // "R&D" becomes "R&&D". Going byte by byte is fine for UTF-8, where "&" never occurs inside a
    // longer character.
    for (char c : i18n::tr(queue.name)) {
      entry += c;
      if (c == '&')
        entry += '&';
    }
    entries.push_back({index, std::move(entry)});
  }
  entries.push_back({std::nullopt, menu.last_entry});
  return entries;
}

std::vector<i18n::LanguageInfo> language_rows(std::string_view search) {
  std::vector<i18n::LanguageInfo> rows;
  for (const i18n::LanguageInfo& info : i18n::language_infos())
    if (langpick::language_matches(info, search))
      rows.push_back(info);
  return rows;
}

std::vector<url::Url> batch_addresses(std::string_view prefix, std::span<const std::string> pieces,
                                      std::string_view suffix) {
  std::vector<url::Url> addresses;
  for (const std::string& piece : pieces) {
    // The parts are joined before parsing, since a piece alone need not be an address. Pieces that
    // do not parse are dropped silently.
    auto address = model::parse_user_url(std::string(prefix) + piece + std::string(suffix));
    if (address && download::scheme_supported(*address))
      addresses.push_back(std::move(*address));
  }
  return addresses;
}

std::vector<tools::Asset> release_assets(const nlohmann::ordered_json& assets) {
  std::vector<tools::Asset> found;
  if (!assets.is_array())
    return found;
  for (const auto& entry : assets) {
    if (!entry.is_object())
      continue;
    auto name = entry.find("name");
    auto address = entry.find("browser_download_url");
    // The order matters: the end checks guard the dereferences, and the string checks keep get
    // from throwing on another JSON type.
    if (name != entry.end() && name->is_string() && address != entry.end() && address->is_string())
      found.push_back({name->get<std::string>(), address->get<std::string>()});
  }
  return found;
}

} // namespace tov::app
