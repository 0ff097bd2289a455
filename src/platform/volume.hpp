#pragma once
// What the file system holding a folder can take: its type's name and the
// bytes free to this user.

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/error.hpp"

namespace tov::platform {

struct VolumeSpace {
  // The file system's type as mount(8) names it ("ext4", "vfat", "exfat",
  // "ntfs", "btrfs", ...); empty for a type this table does not know.
  std::string file_system;
  // Bytes an unprivileged user may still write (blocks reserved for root
  // are not counted).
  std::uint64_t free = 0;
  // The volume's whole size in bytes; 0 when not told.
  std::uint64_t size = 0;
};

// The volume of an existing folder or file. Blocking: a dead network share
// can stall it, so callers run it on the blocking pool.
Result<VolumeSpace> volume_space(const std::filesystem::path& path);

// The name of a statfs(2) file-system magic number; empty when unknown.
std::string file_system_name(std::uint64_t magic);

} // namespace tov::platform
