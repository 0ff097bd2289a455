/*
 * Tags each chosen file that exists as a regular file with an internet origin; a failed look-up or
 * marking does not end the loop.
 */
#include "app/core/torrents/torrent_marking.hpp"

#include "platform/zone_marker.hpp"

namespace tov::app {

void mark_torrent_files(const std::filesystem::path& folder, const std::vector<TorrentFileEntry>& files) {
  for (const auto& file : files) {
    if (file.skipped)
      continue;
    std::error_code ec;
    auto path = folder / file.path;
    if (std::filesystem::is_regular_file(path, ec))
      (void)platform::mark_origin(path, "about:internet", std::nullopt);
  }
}

} // namespace tov::app
