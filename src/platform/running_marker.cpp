/*
 * Signals a running program through flock on a marker file: mark_running holds a shared lock
 * through the descriptor it returns, and marked_running asks for an exclusive lock, which any
 * shared holder blocks.
 */
#include "platform/running_marker.hpp"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tov::platform {

std::filesystem::path running_marker_path() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/')
    return std::filesystem::path(runtime) / "tolvane.running";
  return std::filesystem::path("/tmp") / ("tolvane-" + std::to_string(::getuid()) + ".running");
}

UniqueFd mark_running(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid())
    return {};
  int locked;
  do
    locked = ::flock(fd.get(), LOCK_SH);
  while (locked != 0 && errno == EINTR);
  if (locked != 0)
    return {};
  return fd;
}

bool marked_running(const std::filesystem::path& path) {
  // Opened without O_CREAT, so asking leaves no marker behind; a missing file means not running.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid())
    return false;
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
    return false; // the lock goes with the descriptor
  return errno == EWOULDBLOCK;
}

} // namespace tov::platform
