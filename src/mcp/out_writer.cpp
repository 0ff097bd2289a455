/*
 * Writes under the lock until no byte is left, since write may take only part of a line; a failure
 * is remembered for good.
 */
#include "mcp/out_writer.hpp"

#include <cerrno>

#include <unistd.h>

namespace tov::mcp {

bool OutWriter::write_line(std::string_view line) {
  std::lock_guard lock(mutex_);
  while (!broken_ && !line.empty()) {
    ssize_t n = ::write(fd_, line.data(), line.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      broken_ = true;
    else
      line.remove_prefix(static_cast<std::size_t>(n));
  }
  return !broken_;
}

} // namespace tov::mcp
