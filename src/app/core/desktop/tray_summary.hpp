#pragma once
// The texts of the notification-area icon that come from the download list:
// the one-line summary of the running downloads (its tooltip, and the main
// window's), and the entries of its "Downloads in progress" submenu.
//
// Threads: any (pure functions of what they are handed).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/model/item.hpp"

namespace tov::tray {

// "{count}, {speed}" over the downloads whose task runs, in list order
// ("1 downloading, 2.000 MB/sec"); none when no task runs.
std::optional<std::string> tooltip_text(const std::vector<model::Item>& items);

// (id, file name) of each download whose task runs, in list order.
std::vector<std::pair<std::uint64_t, std::string>> running_downloads(const std::vector<model::Item>& items);

// A file name as a menu entry: its first 48 characters and "…" when it is
// longer, every "&" doubled so that the menu shows it as written.
std::string download_entry_text(std::string_view file_name);

} // namespace tov::tray
