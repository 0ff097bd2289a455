/*
 * Spawns a program with its standard streams redirected, writes the whole input first, then
 * alternates between reading its output and calling the caller's check. A check error kills the
 * child, but the loop goes on until the child has been reaped. That error then outranks whatever
 * exit status the child had.
 */
#include "extract/child.hpp"

#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/unique_fd.hpp"

extern char** environ;

namespace tov::extract {
namespace {

using platform::UniqueFd;

// Standard error beyond this is dropped: only its first lines are classified.
constexpr std::size_t k_err_cap = 65536;
constexpr int k_check_ms = 100;

// Index 0 is the reading end, 1 the writing end. Close-on-exec keeps both out of the child, which
// gets just the copies made by the dup2 actions.
ExtractResult<std::array<UniqueFd, 2>> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return std::unexpected(ExtractError::from_errno(errno, "pipe2"));
  return std::array<UniqueFd, 2>{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Writes the secret without a SIGPIPE when the child has already gone.
void feed(UniqueFd fd, const std::string& text) {
  // With SIGPIPE blocked, a write to a closed pipe fails with EPIPE and leaves the signal pending
  // on this thread. It must be consumed below before the old mask returns, or restoring the mask
  // would deliver it.
  sigset_t pipe_set, old;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
  std::size_t done = 0;
  while (done < text.size()) {
    auto wrote = ::write(fd.get(), text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR)
      continue;
    if (wrote <= 0)
      break;
    done += static_cast<std::size_t>(wrote);
  }
  fd.reset();
  timespec zero{};
  while (sigtimedwait(&pipe_set, nullptr, &zero) > 0) {
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

} // namespace

ExtractResult<ChildOutcome> run_child(const ChildRun& run) {
  auto in = make_pipe();
  if (!in)
    return std::unexpected(in.error());
  auto out = make_pipe();
  if (!out)
    return std::unexpected(out.error());
  auto err = make_pipe();
  if (!err)
    return std::unexpected(err.error());
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, (*in)[0].get(), 0);
  if (run.keep_output)
    ::posix_spawn_file_actions_adddup2(&actions, (*out)[1].get(), 1);
  else
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, (*err)[1].get(), 2);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(run.program.c_str()));
  for (const auto& arg : run.args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // The error code is the return value here, not errno.
  int code = ::posix_spawnp(&pid, run.program.c_str(), &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (code != 0)
    return std::unexpected(ExtractError::from_errno(code, "posix_spawn"));
  (*in)[0].reset();
  (*out)[1].reset();
  (*err)[1].reset();
  // The child's ends were closed above so that end of file can arrive on the output pipes. An
  // input "pw" goes out as "pw\n"; without one, standard input is closed at once.
  feed(std::move((*in)[1]), run.input ? *run.input + "\n" : std::string());

  ChildOutcome outcome;
  std::optional<ExtractError> ended;
  // poll ignores a negative descriptor, which is how an unwanted output and later a finished pipe
  // drop out. The UniqueFd still owns the real one.
  pollfd fds[2] = {{run.keep_output ? (*out)[0].get() : -1, POLLIN, 0}, {(*err)[0].get(), POLLIN, 0}};
  std::string* sinks[2] = {&outcome.out, &outcome.err};
  std::array<char, 16384> buffer{};
  int status = 0;
  bool reaped = false;
  while (!reaped) {
    int ready = ::poll(fds, 2, k_check_ms);
    if (ready < 0 && errno != EINTR)
      break;
    for (int i = 0; i < 2 && ready > 0; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0)
        continue;
      auto got = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0) {
        fds[i].fd = -1;
        continue;
      }
      // The bytes are read even when dropped, so a full pipe cannot block the child. The cap is
      // tested before appending: at 65535 bytes a read of 16384 still goes in, giving 81919.
      if (i == 0 || sinks[i]->size() < k_err_cap)
        sinks[i]->append(buffer.data(), static_cast<std::size_t>(got));
    }
    if (!ended && run.check)
      if ((ended = run.check()))
        ::kill(pid, SIGKILL);
    // Output may still be buffered when the child ends; read on until both
    // pipes are closed or the child is gone and nothing is left.
    if (fds[0].fd < 0 && fds[1].fd < 0) {
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      reaped = true;
    } else if (ready == 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
      // A quiet poll means nothing is left to read, so the child's exit is enough even if a
      // process it started still holds a pipe open.
      reaped = true;
    }
  }
  if (!reaped)
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  if (ended)
    return std::unexpected(*ended);
  // A child killed by signal 9 reports 137.
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

} // namespace tov::extract
