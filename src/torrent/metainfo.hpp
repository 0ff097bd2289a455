#pragma once
// Reading a torrent's metainfo before anything of it is written: the size
// limit of a .torrent file, the engine's own validation, and the file-name
// rules applied to the names exactly as the torrent spells them (decoded).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "i18n/save.hpp"
#include "torrent/errors.hpp"
#include "torrent/listing.hpp"

namespace tov::torrent {

inline constexpr std::uint64_t k_max_torrent_file = 10485760;

// The whole file, at most 10 MiB; more is refused ("larger than a .torrent
// file can be").
std::expected<std::string, i18n::IoError> read_torrent_file(const std::filesystem::path& path);

// One checked file of a torrent: its path components as they are written
// (decoded, and a leading dot made "_" so that no file or folder of it is
// hidden), its length, padding flag and attribute flags.
struct CheckedFile {
  std::vector<std::string> components;
  std::uint64_t length = 0;
  bool padding = false;
  FileAttributes attributes{};
};

// The checked layout of a torrent's info dictionary (bencoded bytes).
struct CheckedInfo {
  std::string name; // decoded; empty when the torrent has none
  bool single_file = false;
  std::vector<CheckedFile> files; // metainfo order
};

// Walks the info dictionary's names and applies the name rules: the first
// unsafe (path text, reason), or the checked layout.
std::expected<CheckedInfo, std::pair<std::string, std::string>> check_info_names(std::string_view info_bytes);

// Parse, engine validation and the name rules.
TorrentResult<void> read_metainfo(std::string_view bytes);

// The checked file entries of a whole .torrent, in file order.
TorrentResult<std::vector<TorrentFileEntry>> torrent_file_list(std::string_view bytes);

// The file entries of checked layout, in file order.
std::vector<TorrentFileEntry> file_list(const CheckedInfo& info);

} // namespace tov::torrent
