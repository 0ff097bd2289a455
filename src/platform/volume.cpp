#include "platform/volume.hpp"

#include <limits>

#include <sys/statfs.h>
#include <sys/statvfs.h>

namespace tov::platform {

std::string file_system_name(std::uint64_t magic) {
  // Magic numbers from <linux/magic.h> and the file systems' own headers.
  struct Known {
    std::uint64_t magic;
    const char* name;
  };
  static constexpr Known k_known[] = {
      {0xEF53, "ext4"}, // ext2, ext3 and ext4 share it
      {0x4d44, "vfat"}, // FAT12, FAT16 and FAT32 (vfat and msdos drivers)
      {0x2011BAB0, "exfat"},
      {0x5346544E, "ntfs"}, // ntfs and ntfs3
      {0x65735546, "fuseblk"},
      {0x9123683E, "btrfs"},
      {0x58465342, "xfs"},
      {0xF2F52010, "f2fs"},
      {0x2FC12FC1, "zfs"},
      {0x01021994, "tmpfs"},
      {0x794C7630, "overlay"},
      {0x6969, "nfs"},
      {0xFF534D42, "cifs"},
      {0xFE534D42, "smb2"},
      {0x9660, "iso9660"},
      {0x15013346, "udf"},
      {0x3153464A, "jfs"},
      {0x52654973, "reiserfs"},
      {0x73717368, "squashfs"},
      {0x01021997, "9p"},
      {0x24051905, "ubifs"},
      // The kernel's own views, which hold no files of ours.
      {0x9fa0, "proc"},
      {0x62656572, "sysfs"},
      {0x1cd1, "devpts"},
      {0x64626720, "debugfs"},
      {0x63677270, "cgroup2"},
      {0x27e0eb, "cgroup"},
      {0x73636673, "securityfs"},
      {0x74726163, "tracefs"},
      {0xcafe4a11, "bpf"},
      {0x6165676C, "pstore"},
      {0x62656570, "configfs"},
      {0x42494e4d, "binfmt_misc"},
  };
  for (const auto& k : k_known)
    if (k.magic == magic)
      return k.name;
  return {};
}

Result<VolumeSpace> volume_space(const std::filesystem::path& path) {
  struct statvfs space {};
  if (::statvfs(path.c_str(), &space) != 0)
    return std::unexpected(Error::from_errno("statvfs"));
  VolumeSpace out;
  std::uint64_t unit = space.f_frsize != 0 ? space.f_frsize : space.f_bsize;
  std::uint64_t blocks = space.f_bavail;
  const auto bytes = [unit](std::uint64_t count) {
    return unit != 0 && count > std::numeric_limits<std::uint64_t>::max() / unit
               ? std::numeric_limits<std::uint64_t>::max()
               : count * unit;
  };
  out.free = bytes(blocks);
  out.size = bytes(space.f_blocks);
  // The type is a nicety for the FAT size check; without it the space stands.
  struct statfs kind {};
  if (::statfs(path.c_str(), &kind) == 0)
    out.file_system = file_system_name(static_cast<std::uint64_t>(static_cast<unsigned long>(kind.f_type)));
  return out;
}

} // namespace tov::platform
