#include "platform/console.hpp"

#include <cstdio>
#include <utility>

#include <unistd.h>

#include "platform/process_watch.hpp"

namespace tov::platform {

Result<void> attach_console(std::optional<std::uint32_t> launcher) {
  if (!launcher)
    return {};
  OpenedProcess opened = open_process(*launcher);
  switch (opened.outcome) {
  case ProcessOpen::opened:
    return watch_process_end(std::move(opened.handle), [] { end_process_now(1); });
  case ProcessOpen::not_running:
    // A number typed by hand that names no running process (or a launcher
    // that ended before the watch began) leaves the run unwatched rather
    // than refusing it: the run itself is still wanted.
  case ProcessOpen::unavailable:
    break;
  }
  return {};
}

void end_process_now(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(code);
}

} // namespace tov::platform
