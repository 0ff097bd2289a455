#pragma once
// Runs code in a forked child process: for process-wide one-time state (the
// log set-up, the data-folder override) and for locks held by another process.
// Ends a child process with a bound on the wait.

#include <cerrno>
#include <chrono>
#include <csignal>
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

// Asks `pid` to end (SIGTERM) and reaps it; when it has not ended within
// `grace` it is killed. A server can miss a SIGTERM that comes just before it
// starts waiting for its clients and then wait for ever.
inline void end_child(pid_t pid, std::chrono::milliseconds grace = std::chrono::seconds(3)) {
  if (pid <= 0)
    return;
  ::kill(pid, SIGTERM);
  const auto until = std::chrono::steady_clock::now() + grace;
  while (true) {
    const pid_t reaped = ::waitpid(pid, nullptr, WNOHANG);
    if (reaped == pid || (reaped < 0 && errno != EINTR))
      return;
    if (std::chrono::steady_clock::now() >= until)
      break;
    ::usleep(5'000);
  }
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

} // namespace tov::test
