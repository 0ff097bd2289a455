#include "platform/process_watch.hpp"

#include <cerrno>
#include <climits>
#include <utility>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "base/thread.hpp"

namespace tov::platform {

OpenedProcess open_process(std::uint32_t pid) {
  // Zero means "this process group" to most process calls and numbers above
  // INT_MAX turn negative as a pid_t: neither names one process.
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX))
    return {ProcessOpen::not_running, {}};
  int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0U));
  if (fd >= 0)
    return {ProcessOpen::opened, UniqueFd(fd)};
  if (errno == ESRCH || errno == EINVAL)
    return {ProcessOpen::not_running, {}};
  return {ProcessOpen::unavailable, {}};
}

Result<void> wait_process_end(const UniqueFd& handle) {
  pollfd entry{.fd = handle.get(), .events = POLLIN, .revents = 0};
  // A pidfd turns readable when its process ends.
  while (::poll(&entry, 1, -1) < 0)
    if (errno != EINTR)
      return std::unexpected(Error::from_errno("poll"));
  return {};
}

Result<void> watch_process_end(UniqueFd handle, std::function<void()> on_end) {
  // A worker: unnamed, with the workers' stack, let go.
  auto watch = start_thread({}, [handle = std::move(handle), on_end = std::move(on_end)] {
    // A failed poll cannot tell whether the process ended; ending the watch
    // without calling on_end keeps a live command running rather than
    // ending it on a guess.
    if (wait_process_end(handle))
      on_end();
  });
  if (!watch)
    return std::unexpected(watch.error());
  watch->detach();
  return {};
}

} // namespace tov::platform
