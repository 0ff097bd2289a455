#pragma once
// Drive checks and sizes shared by the engine and the application: whether a
// file of a known size can be written to its drive, the free space of a
// destination, and the size text used in job logs and error messages.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/engine_error.hpp"

namespace tov::disk {

// What a drive can take.
struct DiskInfo {
  std::string file_system; // as the system reports it; empty when unknown
  std::uint64_t free = 0;  // bytes this user may still write

  friend bool operator==(const DiskInfo&, const DiskInfo&) = default;
};

// Files of 4 GiB or more never fit on FAT drives.
inline constexpr std::uint64_t k_fat_file_limit = 4'294'967'296;
// Free space that must remain beyond the file.
inline constexpr std::uint64_t k_free_margin = 134'217'728;

// TooBigForDrive for a file of 4 GiB or more on a FAT drive ("FAT", "VFAT",
// "FAT32", "MSDOS" in any letter case), else NoSpace when fewer than
// size + 128 MiB bytes are free (free shown less the margin), else success.
std::expected<void, download::EngineError> check_room(const DiskInfo& drive, std::uint64_t size);

// check_room as the engine's download paths ask it: the error, if any.
inline std::optional<download::EngineError> too_big_for_drive(const DiskInfo& drive, std::uint64_t size) {
  auto room = check_room(drive, size);
  if (room)
    return std::nullopt;
  return std::move(room).error();
}

// "1023 bytes", "1.50 KB", "15.0 MB", "1024 KB", "1.00 TB": binary units up
// to PB, two decimals below 10, one below 100, none from 100 on.
std::string human_size(std::uint64_t bytes);

// The drive facts of the volume that holds `path`, or of its nearest existing
// parent (a download's folder may not exist yet). None when no such folder or
// its space cannot be read. Blocking: run it on the blocking pool.
std::optional<DiskInfo> free_space(const std::filesystem::path& path);

} // namespace tov::disk
