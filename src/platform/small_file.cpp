#include "platform/small_file.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/unique_fd.hpp"

namespace tov::platform {

Result<std::string> read_small_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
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
  std::string out;
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return std::unexpected(Error::from_errno("read"));
    if (n == 0)
      return out;
    if (out.size() + static_cast<std::size_t>(n) > max_bytes)
      return std::unexpected(Error::from_errno(EFBIG, "read"));
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

} // namespace tov::platform
