/*
 * Opens a regular file, stamps it and reads it whole under a caller's limit. The checks and the
 * stamp come from fstat on the open descriptor, so they describe the very file that is read even
 * if the path is replaced meanwhile.
 */
#include "platform/small_file.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tov::platform {
namespace {

FileStamp stamp_of(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::uint64_t>(info.st_size),
          std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec,
          std::int64_t{info.st_ctim.tv_sec} * 1'000'000'000 + info.st_ctim.tv_nsec};
}

} // namespace

Result<OpenSmallFile> open_small_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
  // Not blocking: opening a FIFO for reading would wait for a writer.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd)
    return std::unexpected(Error::from_errno("open"));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0)
    return std::unexpected(Error::from_errno("fstat"));
  if (!S_ISREG(info.st_mode))
    return std::unexpected(Error::from_errno(S_ISDIR(info.st_mode) ? EISDIR : EINVAL, "read"));
  if (static_cast<std::uint64_t>(info.st_size) > max_bytes)
    return std::unexpected(Error::from_errno(EFBIG, "read"));
  return OpenSmallFile{std::move(fd), stamp_of(info)};
}

Result<std::string> read_small_file(const OpenSmallFile& file, std::uint64_t max_bytes) {
  // Room for the length it had when opened and one byte more, so that a read
  // to the end needs no second buffer; it may still grow.
  std::string out(static_cast<std::size_t>(file.stamp.size) + 1, '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == out.size()) {
      // A full buffer longer than the limit proves the file too long. Otherwise it grows, but
      // never past one byte over the limit: a full buffer of 11 under a limit of 1000 becomes
      // 1001, not 16406.
      if (out.size() > max_bytes)
        return std::unexpected(Error::from_errno(EFBIG, "read"));
      out.resize(std::min<std::uint64_t>(2 * out.size() + 16384, max_bytes + 1));
    }
    // Reading at an explicit offset leaves the descriptor's own position alone, so the same open
    // file can be read again from its start.
    ssize_t n = ::pread(file.fd.get(), out.data() + filled, out.size() - filled, static_cast<off_t>(filled));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return std::unexpected(Error::from_errno("read"));
    if (n == 0)
      break;
    filled += static_cast<std::size_t>(n);
  }
  // Catches a limit smaller than the one used at opening: 100 bytes read into a buffer of 101
  // under a limit of 10 never fill it, so the check in the loop does not run.
  if (filled > max_bytes)
    return std::unexpected(Error::from_errno(EFBIG, "read"));
  out.resize(filled);
  return out;
}

Result<std::string> read_small_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
  OpenSmallFile file = TRY(open_small_file(path, max_bytes));
  return read_small_file(file, max_bytes);
}

std::optional<FileStamp> stamp_now(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0)
    return std::nullopt;
  return stamp_of(info);
}

std::optional<FileStamp> stamp_at(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return std::nullopt;
  return stamp_of(info);
}

} // namespace tov::platform
