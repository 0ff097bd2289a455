#pragma once
// Drive checks and sizes shared by the engine and the application: whether a
// file of a known size can be written to its drive, the free space of a
// destination, and the size text used in job logs and error messages.

#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/cancel.hpp"
#include "base/error.hpp"
#include "base/runtime.hpp"
#include "engine/core/engine_error.hpp"

namespace tov::disk {

// What a drive can take.
struct DiskInfo {
  std::string file_system; // as the system reports it; empty when unknown
  std::uint64_t free = 0;  // bytes this user may still write
  std::uint64_t size = 0;  // the whole drive; 0 when not known

  friend bool operator==(const DiskInfo&, const DiskInfo&) = default;
};

// Files of 4 GiB or more never fit on FAT drives.
inline constexpr std::uint64_t k_fat_file_limit = 4'294'967'296;
// Free space that must remain beyond the file: 128 MiB, less on a drive too
// small for that to be a small part of it (a 64th of its size).
inline constexpr std::uint64_t k_free_margin = 134'217'728;
std::uint64_t free_margin(const DiskInfo& drive);

// TooBigForDrive for a file of 4 GiB or more on a FAT drive ("FAT", "VFAT",
// "FAT32", "MSDOS" in any letter case), else NoSpace when fewer than
// size + 128 MiB bytes are free (with the size, and the free bytes less the
// 128 MiB kept free, 0 when fewer are free), else success.
std::expected<void, download::EngineError> check_room(const DiskInfo& drive, std::uint64_t size);

// check_room as the engine's download paths ask it: the error, if any.
inline std::optional<download::EngineError> too_big_for_drive(const DiskInfo& drive, std::uint64_t size) {
  auto room = check_room(drive, size);
  if (room)
    return std::nullopt;
  return std::move(room).error();
}

// Whether the drive is one of the kernel's views (proc, sysfs, ...), where
// no file can be made: its zero free bytes are no full disk.
bool holds_no_files(const DiskInfo& drive);

// The room check of a download into `folder` on `drive`: a kernel view is
// told as the read-only file system it is (DestinationUnavailable, EROFS),
// else check_room.
std::expected<void, download::EngineError> check_room_in(const std::filesystem::path& folder,
                                                         const DiskInfo& drive, std::uint64_t size);

// "1023 bytes", "1.50 KB", "15.0 MB", "1024 KB", "1.00 TB": binary units up
// to PB, two decimals below 10, one below 100, none from 100 on.
std::string human_size(std::uint64_t bytes);

// The drive facts of the volume that holds `path`, or of its nearest existing
// parent (a download's folder may not exist yet). None when no such folder or
// its space cannot be read. Blocking: run it on the blocking pool.
std::optional<DiskInfo> free_space(const std::filesystem::path& path);

// free_space on the blocking pool, waiting at most 5 seconds counted from
// when the query starts running (a busy pool is no time-out). None on a
// time-out, a failure or a stop of `token`; a query that outlives the limit
// runs on, unwatched.
Task<std::optional<DiskInfo>> disk_info(std::filesystem::path folder, CancelToken token = {});

inline constexpr std::chrono::seconds k_disk_query_limit{5};

// Whether an errno value says the device or network share went away (ENODEV,
// ENXIO, ENOMEDIUM, ESTALE, ENOTCONN, EHOSTDOWN, EHOSTUNREACH, ENETUNREACH,
// EREMOTEIO).
bool is_drive_gone(int code);

// The engine's kind of a file-system failure: DriveGone when is_drive_gone,
// DiskFull for ENOSPC and EDQUOT, else Io carrying the error.
download::EngineError engine_io_error(Error error);
// The error with `subject` named in its text ("open /d/f.tov.part:
// Permission denied"); its errno stays, so its kind does too.
Error about(const Error& error, const std::filesystem::path& subject);
// engine_io_error for a failure on `subject`, which the error's text then names
// ("open /d/f.tov.part: Permission denied"); ENAMETOOLONG is PathTooLong.
download::EngineError engine_io_error(Error error, const std::filesystem::path& subject);

// Linux's limits, in bytes: of one name (NAME_MAX), of a path without its
// terminating NUL (PATH_MAX - 1); and what the side files add to a target's
// name (".tov.part", ".tov.json").
inline constexpr std::size_t k_name_bytes = NAME_MAX;
inline constexpr std::size_t k_path_bytes = PATH_MAX - 1;
inline constexpr std::size_t k_side_suffix_bytes = 9;

// The limit a target path breaks once its side files' suffix is added: a
// name in it over k_name_bytes, or the whole over k_path_bytes; none when it
// fits.
std::optional<download::PathLimit> target_limit(const std::filesystem::path& target);

// Why `folder` cannot be made or used, from the errno of the failure:
// PathTooLong for ENAMETOOLONG, else DestinationUnavailable naming the file
// that stands where a folder must be, if any. Blocking: looks at the folder's
// parents.
download::EngineError folder_unavailable(const std::filesystem::path& folder, int code);

// A no-op on Linux: a file given its length by ftruncate is already sparse
// until written, on every file system that can hold sparse files.
inline void set_sparse(int /*fd*/) {}

namespace detail {
using SpaceQuery = std::function<std::optional<DiskInfo>(const std::filesystem::path&)>;
Task<std::optional<DiskInfo>> disk_info(SpaceQuery query, std::filesystem::path folder,
                                        std::chrono::nanoseconds limit, CancelToken token);
} // namespace detail

} // namespace tov::disk
