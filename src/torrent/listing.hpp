#pragma once
// What the layer tells of a torrent before or after it is in the session.

#include <cstdint>
#include <string>
#include <vector>

namespace tov::torrent {

// The attribute flags a torrent gives a file (its "attr" letters: h hidden,
// l link, p padding, x executable), as the torrent has them.
struct FileAttributes {
  bool hidden = false;
  bool link = false;
  bool padding = false;
  bool executable = false;
  friend bool operator==(const FileAttributes&, const FileAttributes&) = default;
};

// One file of a torrent: its relative path (checked components joined with
// "/"), its length, whether it is a padding file, and its attributes.
struct TorrentFileEntry {
  std::string path;
  std::uint64_t length = 0;
  bool padding = false;
  FileAttributes attributes{};
  friend bool operator==(const TorrentFileEntry&, const TorrentFileEntry&) = default;
};

// A tracker the torrent names that the session never contacts, and why.
struct LeftOutTracker {
  std::string address;
  std::string reason;
  friend bool operator==(const LeftOutTracker&, const LeftOutTracker&) = default;
};

// A listed torrent: its name, info hash (40 lower-case hex digits), files in
// the torrent's order, its .torrent bytes, the peers met while listing
// ("address:port" texts) and the trackers left out.
struct FetchedMetainfo {
  std::string name;
  std::string info_hash;
  std::vector<TorrentFileEntry> files;
  std::string metainfo;
  std::vector<std::string> seen_peers;
  std::uint32_t piece_length = 0;
  std::vector<LeftOutTracker> left_out_trackers = {};
  // The peers the magnet link names (x.pe): kept with the download's address,
  // they are called again at each later start.
  std::vector<std::string> named_peers = {};
};

} // namespace tov::torrent
