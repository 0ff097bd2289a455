#pragma once
// The entries of small pick lists built from the application's records: the
// queues a context menu offers, the languages a search finds, the addresses
// of a batch and the files of a release.
//
// Threads: any (the queue entries read the language in effect).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/model/queue.hpp"
#include "base/url.hpp"
#include "i18n/language_info.hpp"
#include "tools/release.hpp"

namespace tov::app {

struct QueueMenu {
  // The first switch: leave out a queue that holds every selected download.
  bool skip_holding_all = false;
  // The second switch: leave out the queues whose flag this reads is set;
  // none while the switch is off.
  bool (*skip_flagged)(const model::Queue&) = nullptr;
  // The fixed entry after the queues.
  std::string last_entry;
};

struct QueueMenuEntry {
  std::optional<std::size_t> queue; // its index in the list; none for the menu's last entry
  std::string text;
};

// One entry per queue, in list order, its name translated with each "&"
// doubled (so that it shows as written), except those the switches leave
// out; then the menu's last entry.
std::vector<QueueMenuEntry> queue_menu_entries(const std::vector<model::Queue>& queues,
                                               std::span<const std::uint64_t> selected,
                                               const QueueMenu& menu);

// The languages whose native or English name in lower case, or whose code,
// contains `search`, taken as given; all of them while it is empty. The
// language window's own filter applies the same test to its query.
std::vector<i18n::LanguageInfo> language_rows(std::string_view search);

// For each piece: prefix + piece + suffix read as a typed address, kept when
// its scheme can be downloaded.
std::vector<url::Url> batch_addresses(std::string_view prefix, std::span<const std::string> pieces,
                                      std::string_view suffix);

// The entries of a release's "assets" that are objects with a text "name"
// and a text "browser_download_url"; others are skipped.
std::vector<tools::Asset> release_assets(const nlohmann::ordered_json& assets);

} // namespace tov::app
