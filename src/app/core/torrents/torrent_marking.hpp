#pragma once
// Marking every downloaded file of a torrent with where it came from, once
// when the torrent starts downloading and once when it completes. Runs on the
// blocking pool; files missing or not writable are skipped.

#include <filesystem>
#include <vector>

namespace tov::app {

struct TorrentFileEntry {
  std::filesystem::path path; // relative to the torrent's folder
  bool skipped = false;       // the user chose not to download it
};

void mark_torrent_files(const std::filesystem::path& folder, const std::vector<TorrentFileEntry>& files);

} // namespace tov::app
