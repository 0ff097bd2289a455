#pragma once
// What is dropped on the main window or on the drop-target window: the texts
// a drop carries (its links, else its files, else its text), and what each
// text becomes. Address lists (.txt, .ef2, .htm, .html, .csv files) are
// imported; one link goes to the request handler as a request from another
// program would, two or more to the link grabber; magnet links and .torrent
// files to the open-torrent window; anything else gives one notice naming
// the last such text.
//
// Threads: the application object's owner (the UI thread).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/xdnd.hpp"

namespace tov::app {

struct App;

// The texts of one drop, in order: the links of its address form
// (text/x-moz-url, then the non-file entries of its uri-list), else the
// links in its text, else its files' paths, else its whole text (trimmed);
// empty when it carried nothing.
std::vector<std::string> read_drop_items(const platform::DropData& data);

// What a batch of dropped texts becomes, each part in the order the texts came.
struct DropPlan {
  std::vector<std::string> lists;     // address lists to import
  std::vector<std::string> requests;  // a lone link, for the request handler
  std::vector<std::string> grabbed;   // two or more links, for the link grabber
  std::vector<std::string> torrents;  // magnet links and .torrent files
  std::optional<std::string> nothing; // the last text that is none of these
  friend bool operator==(const DropPlan&, const DropPlan&) = default;
};

// Whether the path names an existing regular file.
using RegularFile = std::function<bool(const std::filesystem::path&)>;

DropPlan plan_dropped_items(const std::vector<std::string>& items, const RegularFile& regular_file);

// The notice for a text that holds nothing to download.
std::string nothing_to_download_text(const std::string& item);

// Carries a batch out on the application; an empty batch does nothing.
void handle_dropped_items(App& app, std::vector<std::string> items);

} // namespace tov::app
