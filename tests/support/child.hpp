#pragma once
// Runs code in a forked child process: for process-wide one-time state (the
// log set-up, the data-folder override) and for locks held by another process.

#include <cerrno>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

namespace tov::test {

// The child's exit code, or 128 + the signal that ended it; -1 when fork fails.
inline int run_in_child(const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid < 0)
    return -1;
  if (pid == 0)
    ::_exit(body());
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR)
      return -1;
  if (WIFSIGNALED(status))
    return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

} // namespace tov::test
