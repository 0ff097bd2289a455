/*
 * Holds the file steps for building a file under one name and moving it to another: open and lock,
 * reserve, write, sync, rename. The calls that change a file's content or name mostly go through a
 * FileCalls table, so a caller can substitute them, while checks, locks, write-back and times go
 * straight to the system. Substitutes must report failure as the system does, through the return
 * value and errno. Steps that can be interrupted repeat on EINTR, and other failures come back as
 * errors except where a step is only a help.
 */
#include "platform/files.hpp"

#include <algorithm>
#include <array>
#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace tov::platform {

namespace {

// File systems whose reservation only marks blocks as taken. Others are left
// alone: tmpfs, for one, fills the reserved room with zeroed memory pages,
// which costs a large download both time before its first byte and memory.
bool reserves_cheaply(int fd) {
  constexpr std::array<unsigned long, 4> k_cheap = {
      0xEF53,     // ext2, ext3, ext4
      0x58465342, // xfs
      0x9123683E, // btrfs
      0xF2F52010, // f2fs
  };
  // An unknown file system counts as costly, so nothing is reserved on it.
  struct statfs info {};
  if (::fstatfs(fd, &info) != 0)
    return false;
  return std::ranges::find(k_cheap, static_cast<unsigned long>(info.f_type)) != k_cheap.end();
}

} // namespace

const FileCalls& FileCalls::system() {
  static const FileCalls calls{
      .open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
      .pwrite = [](int fd, const void* data, std::size_t size,
                   off_t offset) { return ::pwrite(fd, data, size, offset); },
      .ftruncate = [](int fd, off_t length) { return ::ftruncate(fd, length); },
      .fdatasync = [](int fd) { return ::fdatasync(fd); },
      .allocate =
          [](int fd, off_t offset, off_t length) {
            if (!reserves_cheaply(fd)) {
              // reserve_space takes this errno as "no reservation here" and reports success.
              errno = EOPNOTSUPP;
              return -1;
            }
            return ::fallocate(fd, 0, offset, length);
          },
      .rename_noreplace =
          [](const char* from, const char* to) {
            // With RENAME_NOREPLACE an existing target fails with EEXIST instead of being
            // overwritten.
            return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
          },
      .link = [](const char* from, const char* to) { return ::link(from, to); },
      .unlink = [](const char* path) { return ::unlink(path); },
  };
  return calls;
}

namespace {

// Inode numbers are unique only within one device, so both must match.
bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

// The returned descriptor carries an exclusive lock that lasts until its open file is closed. The
// checks run in order: a regular file first, then the lock, then whether the name still leads to
// the locked file.
Result<UniqueFd> open_part(const FileCalls& calls, const std::filesystem::path& path, Create create) {
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
  int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW;
  if (create != Create::existing_only)
    flags |= O_CREAT;
  if (create == Create::new_only)
    flags |= O_EXCL;
  // O_NONBLOCK keeps a planted FIFO from holding the open; it is refused below.
  UniqueFd fd(calls.open(path.c_str(), flags | O_NONBLOCK, 0666));
  if (!fd)
    return std::unexpected(Error::from_errno("open"));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0)
    return std::unexpected(Error::from_errno("fstat"));
  if (!S_ISREG(st.st_mode))
    return std::unexpected(Error::from_errno(EINVAL, "open"));
  // O_NONBLOCK was only wanted for the open itself; the other status flags are kept.
  int status = ::fcntl(fd.get(), F_GETFL);
  if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0)
    return std::unexpected(Error::from_errno("fcntl"));
  // A lock held elsewhere fails at once with EWOULDBLOCK instead of waiting.
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
    if (errno != EINTR)
      return std::unexpected(Error::from_errno("flock"));
  // Locked now; the name may no longer lead to this file (the process that
  // held it renamed it into place before letting go).
  struct stat named {};
  // Reported like a held lock, so callers see one kind of "in use". lstat keeps a link put in the
  // file's place from passing as the file.
  if (::lstat(path.c_str(), &named) != 0 || !same_file(named, st))
    return std::unexpected(Error::from_errno(EWOULDBLOCK, "flock"));
  // With a second hard link, writes here would also change the file under its other name.
  if (named.st_nlink != 1)
    return std::unexpected(Error::from_errno(EMLINK, "open"));
  return fd;
}

// Leaves the name alone when it now leads to another file, or when either lookup fails.
void unlink_if_same(const FileCalls& calls, int fd, const std::filesystem::path& path) {
  struct stat held {};
  struct stat named {};
  if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && same_file(held, named))
    (void)calls.unlink(path.c_str());
}

Result<void> write_at(const FileCalls& calls, int fd, std::uint64_t offset,
                      std::span<const std::uint8_t> bytes) {
  // pwrite may take only part: of 10 bytes at offset 100, a write of 4 leaves 6 to go at 104.
  while (!bytes.empty()) {
    ssize_t n = calls.pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return std::unexpected(Error::from_errno("write"));
    }
    // Without this a write that makes no progress would loop forever.
    if (n == 0)
      return std::unexpected(Error::from_errno(EIO, "write"));
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return {};
}

Result<void> set_length(const FileCalls& calls, int fd, std::uint64_t length) {
  while (calls.ftruncate(fd, static_cast<off_t>(length)) != 0)
    if (errno != EINTR)
      return std::unexpected(Error::from_errno("ftruncate"));
  return {};
}

Result<void> sync_data(const FileCalls& calls, int fd) {
  return sync_data(calls.fdatasync, fd);
}

Result<void> sync_data(const std::function<int(int fd)>& fdatasync, int fd) {
  while (fdatasync(fd) != 0)
    if (errno != EINTR)
      return std::unexpected(Error::from_errno("fdatasync"));
  return {};
}

Result<void> reserve_space(const FileCalls& calls, int fd, std::uint64_t length) {
  if (length == 0)
    return {};
  // Mode 0 also extends a shorter file to the length, with the new room reading as zeros. Where
  // the reservation is skipped the size stays as it was, so callers cannot rely on it having
  // grown.
  while (calls.allocate(fd, 0, static_cast<off_t>(length)) != 0) {
    if (errno == EINTR)
      continue;
    if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL)
      return {}; // no reservation here: the blocks come with the writes
    return std::unexpected(Error::from_errno("fallocate"));
  }
  return {};
}

// Starts writing dirty pages out without waiting for them to reach the disk, so it does not
// replace sync_data. Failures are dropped because this is only a head start. A length of 0 means
// up to the end of the file.
void start_write_back(int fd, std::uint64_t offset, std::uint64_t length) {
  while (::sync_file_range(fd, static_cast<off64_t>(offset), static_cast<off64_t>(length),
                           SYNC_FILE_RANGE_WRITE) != 0)
    if (errno != EINTR)
      return;
}

Result<void> rename_no_replace(const FileCalls& calls, const std::filesystem::path& from,
                               const std::filesystem::path& to) {
  if (calls.rename_noreplace(from.c_str(), to.c_str()) == 0)
    return {};
  int code = errno;
  // Only these codes mean the rename is not supported; others, such as EEXIST for a taken target,
  // are final.
  if (code != EINVAL && code != ENOSYS && code != ENOTSUP)
    return std::unexpected(Error::from_errno(code, "rename"));
  // The file system cannot rename without replacing: a hard link refuses an
  // existing target too.
  if (calls.link(from.c_str(), to.c_str()) != 0)
    return std::unexpected(Error::from_errno("rename"));
  // If this fails, the file is left under both names although an error is returned.
  if (calls.unlink(from.c_str()) != 0)
    return std::unexpected(Error::from_errno("unlink"));
  return {};
}

Result<void> set_file_time(int fd, std::chrono::system_clock::time_point time) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
  ts.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  // Division rounds toward zero, but tv_nsec must lie in 0 to 999,999,999. For 1.5 s before the
  // epoch, -1 s and -500,000,000 ns become -2 s and 500,000,000 ns.
  if (ts.tv_nsec < 0) {
    ts.tv_nsec += 1'000'000'000;
    ts.tv_sec -= 1;
  }
  // The first entry is the access time, the second the modification time.
  const timespec times[2] = {ts, ts};
  if (::futimens(fd, times) != 0)
    return std::unexpected(Error::from_errno("futimens"));
  return {};
}

} // namespace tov::platform
