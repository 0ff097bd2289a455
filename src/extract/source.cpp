/*
 * Reads archive bytes at given offsets; read_exact builds on the virtual read_at, which may return
 * fewer bytes than asked.
 */
#include "extract/source.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tov::extract {

Result<void> ByteSource::read_exact(std::uint64_t offset, std::span<char> buffer) {
  while (!buffer.empty()) {
    // Each pass shrinks the buffer and moves the offset by what arrived; an empty buffer succeeds
    // without a read.
    auto got = TRY(read_at(offset, buffer));
    if (got == 0)
      return std::unexpected(Error("the archive ends early"));
    buffer = buffer.subspan(got);
    offset += got;
  }
  return {};
}

Result<FileSource> FileSource::open(const std::filesystem::path& path) {
  FileSource source;
  source.fd_.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!source.fd_)
    return std::unexpected(Error::from_errno("open"));
  struct stat st;
  if (::fstat(source.fd_.get(), &st) != 0)
    return std::unexpected(Error::from_errno("stat"));
  // The size is taken once, at opening, and is not refreshed if the file changes later.
  source.size_ = static_cast<std::uint64_t>(st.st_size);
  return source;
}

Result<std::size_t> FileSource::read_at(std::uint64_t offset, std::span<char> buffer) {
  for (;;) {
    // pread leaves the descriptor's own position alone, so reads may come in any order.
    auto got = ::pread(fd_.get(), buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (got >= 0)
      return static_cast<std::size_t>(got);
    if (errno != EINTR)
      return std::unexpected(Error::from_errno("read"));
  }
}

} // namespace tov::extract
