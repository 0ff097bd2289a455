#pragma once
// What the torrent files window shows of one torrent download: a row per
// file (padding files left out) with its choice and the bytes of it on the
// disk, and a heading; and the magnet link of a download's kept .torrent.
//
// Threads: the UI thread; nothing here waits for the session.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/torrents/torrents.hpp"
#include "app/model/item.hpp"

namespace tov::torrents {

struct TorrentFileRow {
  std::string path; // relative to the torrent's folder
  std::uint64_t size = 0;
  std::uint64_t index = 0; // in the torrent's full file list, padding files counted
  bool chosen = true;
  std::uint64_t done = 0; // bytes of it on the disk, at most `size`
  // The file's attributes (hidden, link, padding, executable).
  bool hidden = false;
  bool link = false;
  bool padding = false;
  bool executable = false;
  friend bool operator==(const TorrentFileRow&, const TorrentFileRow&) = default;
};

struct TorrentFilesState {
  std::vector<TorrentFileRow> rows;
  std::string heading; // "{file name}  ({n} files, {size})"
  std::optional<std::string> message;
  std::uint64_t id = 0;
  bool complete = false;
};

// The rows of a torrent download from its kept .torrent, each file's bytes
// done from the running session when it holds the torrent, else from the
// disk; none for a download that is no torrent or whose kept file is
// missing or unreadable.
std::optional<TorrentFilesState> file_list_state(const model::Item& item, const TorrentContext& context);

// The magnet link of the download's kept .torrent; none without one.
std::optional<std::string> kept_magnet(const TorrentContext& context, std::string_view key);

} // namespace tov::torrents
