#include "tools/archive_entry.hpp"

#include <cerrno>
#include <system_error>

#include <archive.h>

#include "platform/lazy_archive.hpp"
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

namespace tov::tools {

InstallError io_error(std::string_view call) {
  return InstallError::io(fmt::format("{}: {}", call, std::generic_category().message(errno)));
}

std::expected<void, InstallError> write_archive_entry(archive* reader, const std::filesystem::path& out,
                                                      mode_t mode) {
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0)
    return std::unexpected(io_error("open"));
  const void* block = nullptr;
  std::size_t size = 0;
  la_int64_t offset = 0;
  for (;;) {
    const int got = archive_read_data_block(reader, &block, &size, &offset);
    if (got == ARCHIVE_EOF)
      break;
    if (got != ARCHIVE_OK) {
      ::close(fd);
      return std::unexpected(InstallError::bad_release(archive_error_string(reader)));
    }
    if (::pwrite(fd, block, size, offset) != static_cast<ssize_t>(size)) {
      auto error = io_error("write");
      ::close(fd);
      return std::unexpected(error);
    }
  }
  if (::fsync(fd) != 0) {
    auto error = io_error("close");
    ::close(fd);
    return std::unexpected(error);
  }
  if (::close(fd) != 0)
    return std::unexpected(io_error("close"));
  return {};
}

} // namespace tov::tools
