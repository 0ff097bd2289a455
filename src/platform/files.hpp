#pragma once
// The file calls of a download's part file: opening it without following a
// link, positioned writes from several connections at once, its length, its
// flush, its time, and a rename that never replaces what is at the target.
//
// Every call goes through FileCalls so that tests can make any of them fail
// with a chosen errno (a full disk, a vanished drive) without a real one.
// Any thread; each call blocks (run it on the blocking pool).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include <sys/types.h>

#include "base/error.hpp"
#include "platform/unique_fd.hpp"

namespace tov::platform {

// Each returns what the system call does and sets errno on failure.
struct FileCalls {
  std::function<int(const char* path, int flags, mode_t mode)> open;
  std::function<ssize_t(int fd, const void* data, std::size_t size, off_t offset)> pwrite;
  std::function<int(int fd, off_t length)> ftruncate;
  std::function<int(int fd)> fdatasync;
  // fallocate(fd, 0, offset, length)
  std::function<int(int fd, off_t offset, off_t length)> allocate;
  // renameat2(..., RENAME_NOREPLACE)
  std::function<int(const char* from, const char* to)> rename_noreplace;
  std::function<int(const char* from, const char* to)> link;
  std::function<int(const char* path)> unlink;

  static const FileCalls& system();
};

enum class Create : std::uint8_t {
  // A new file; an entry at the path (a link included) is refused with EEXIST.
  new_only,
  // Only a file that is already there, kept as it is; a link at the last
  // component is refused (ELOOP), as is anything that is not a regular file
  // (EINVAL).
  existing_only,
};

// Opened for reading and writing, close-on-exec, never through a link at the
// last component; files are created 0666 less the umask, like any download.
//
// The file is locked (flock) for as long as the descriptor stays open, so
// that one process at a time works on a download: a file another process
// holds, or one that was renamed or replaced while it was being opened, is
// refused with EWOULDBLOCK. A file with other hard links is refused with
// EMLINK: writing it would change a file elsewhere.
Result<UniqueFd> open_part(const FileCalls& calls, const std::filesystem::path& path, Create create);

// Removes the file at `path` only while it is still the open file `fd`.
void unlink_if_same(const FileCalls& calls, int fd, const std::filesystem::path& path);

// Writes all of `bytes` at `offset` (retrying short writes and EINTR).
Result<void> write_at(const FileCalls& calls, int fd, std::uint64_t offset,
                      std::span<const std::uint8_t> bytes);
Result<void> set_length(const FileCalls& calls, int fd, std::uint64_t length);
Result<void> sync_data(const FileCalls& calls, int fd);
// The same with the fdatasync call alone, for one that outlives its FileCalls.
Result<void> sync_data(const std::function<int(int fd)>& fdatasync, int fd);

// Gives the file its blocks for the first `length` bytes now, so that
// writing them later never waits for the file system to find room (on a
// full, scattered drive that means reading its free-space maps from the
// disk, in the middle of the writes). The blocks read as zeros until
// written. A file system that cannot reserve, or only at a cost (tmpfs
// would fill the room with memory), is left as it is, with no error; a
// drive without the room fails with ENOSPC.
Result<void> reserve_space(const FileCalls& calls, int fd, std::uint64_t length);

// Starts writing the range to the disk (length 0: up to the file's end), so
// that a later sync_data finds little left to do and the page cache does not
// fill with a large download's dirty pages. It does not wait for the writes,
// but it can wait for the disk's queue to take them. A hint: file systems
// without it (tmpfs, some network file systems) are left alone.
void start_write_back(int fd, std::uint64_t offset, std::uint64_t length);

// Moves `from` to `to` only when nothing is at `to` (EEXIST otherwise). File
// systems without an atomic no-replace rename get link + unlink, which
// refuses an existing target just the same.
Result<void> rename_no_replace(const FileCalls& calls, const std::filesystem::path& from,
                               const std::filesystem::path& to);

// Sets the access and modification times; the creation time cannot be set
// on Linux.
Result<void> set_file_time(int fd, std::chrono::system_clock::time_point time);

} // namespace tov::platform
