#include "remote/file_read.hpp"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "platform/unique_fd.hpp"

namespace tov::remote {

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd)
    return std::unexpected(Error::from_errno("open"));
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
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

} // namespace tov::remote
