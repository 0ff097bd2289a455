#include "platform/unique_fd.hpp"

#include <unistd.h>

namespace tov::platform {

void UniqueFd::reset(int fd) {
  int old = std::exchange(fd_, fd);
  // NOTE: close is not retried on EINTR: on Linux the descriptor is gone either
  // way, and a retry could close a descriptor another thread just opened.
  if (old >= 0)
    ::close(old);
}

} // namespace tov::platform
