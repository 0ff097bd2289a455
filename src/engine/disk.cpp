/*
 * Weighs a file's size against a drive's limits, renders byte counts as text, and finds the volume
 * behind a path. free_space yields the DiskInfo that check_room judges; human_size stands apart
 * from both.
 */
#include "engine/disk.hpp"

#include <array>
#include <limits>
#include <string_view>

#include <sys/stat.h>

#include <fmt/format.h>

#include "platform/volume.hpp"

namespace tov::disk {
namespace {

bool is_fat(std::string_view file_system) {
  std::string upper(file_system);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return upper == "FAT" || upper == "VFAT" || upper == "FAT32" || upper == "MSDOS";
}

} // namespace

std::expected<void, download::EngineError> check_room(const DiskInfo& drive, std::uint64_t size) {
  if (size >= k_fat_file_limit && is_fat(drive.file_system))
    return std::unexpected(download::EngineError::TooBigForDrive{size, drive.file_system});
  // Saturates instead of wrapping: a size near the 64-bit maximum would otherwise give a tiny sum
  // and pass.
  std::uint64_t needed_free = size > std::numeric_limits<std::uint64_t>::max() - k_free_margin
                                  ? std::numeric_limits<std::uint64_t>::max()
                                  : size + k_free_margin;
  if (drive.free < needed_free) {
    // With 200 MiB free the error shows 72 MiB; at 128 MiB or less it shows 0 rather than
    // underflowing.
    std::uint64_t shown_free = drive.free > k_free_margin ? drive.free - k_free_margin : 0;
    return std::unexpected(download::EngineError::NoSpace{size, shown_free});
  }
  return {};
}

std::string human_size(std::uint64_t bytes) {
  if (bytes < 1024)
    return fmt::format("{} bytes", bytes);
  static constexpr std::array<const char*, 5> k_units = {"KB", "MB", "GB", "TB", "PB"};
  double x = static_cast<double>(bytes) / 1024.0;
  std::size_t unit = 0;
  // Compares the unrounded value, so 1048575 bytes stays at 1023.999 and prints as "1024 KB".
  while (x >= 1024.0 && unit + 1 < k_units.size()) {
    x /= 1024.0;
    ++unit;
  }
  int decimals = x < 10.0 ? 2 : x < 100.0 ? 1 : 0;
  return fmt::format("{:.{}f} {}", x, decimals, k_units[unit]);
}

std::optional<DiskInfo> free_space(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path at = std::filesystem::absolute(path.empty() ? std::filesystem::path(".") : path, ec);
  if (ec)
    return std::nullopt;
  struct stat st {};
  // Climbs on any stat failure, not just absence. The path is absolute, so the climb ends at the
  // root.
  while (::stat(at.c_str(), &st) != 0) {
    if (!at.has_relative_path())
      return std::nullopt; // the root itself cannot be read
    at = at.parent_path();
  }
  auto space = platform::volume_space(at);
  if (!space)
    return std::nullopt;
  return DiskInfo{std::move(space->file_system), space->free};
}

} // namespace tov::disk
