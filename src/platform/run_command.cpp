/*
 * Spawns a program with its input taken from /dev/null, gathers its output and error through two
 * pipes, then collects its exit status. run_and_wait makes both pipes, starts the child, drops its
 * own write ends and hands the read ends to drain. The order matters: a write end still open here
 * would keep drain from ever seeing the end, and waiting before draining could hang on a child
 * blocked on a full pipe.
 */
#include "platform/run_command.hpp"

#include <array>
#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/unique_fd.hpp"

extern char** environ;

namespace tov::platform {
namespace {

Result<std::array<UniqueFd, 2>> make_pipe() {
  int fds[2];
  // Close-on-exec keeps the pipe ends out of the child; the copies that dup2 makes as descriptors
  // 1 and 2 do not carry the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return std::unexpected(Error::from_errno("pipe2"));
  return std::array<UniqueFd, 2>{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Reads both pipes to their ends without letting either fill up.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = 2;
  std::array<char, 4096> buffer{};
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      // poll ignores a negative descriptor and zeroes its revents, so a finished pipe keeps its
      // slot while the other is still read.
      if (fds[i].fd < 0 || fds[i].revents == 0)
        continue;
      ssize_t got = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0) {
        fds[i].fd = -1;
        --open;
        continue;
      }
      sinks[i]->append(buffer.data(), std::size_t(got));
    }
  }
}

} // namespace

Result<CommandOutcome> run_and_wait(const std::string& program, const std::vector<std::string>& args) {
  auto out = make_pipe();
  if (!out)
    return std::unexpected(out.error());
  auto err = make_pipe();
  if (!err)
    return std::unexpected(err.error());
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, (*out)[1].get(), 1);
  ::posix_spawn_file_actions_adddup2(&actions, (*err)[1].get(), 2);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int code = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (code != 0)
    return std::unexpected(Error::from_errno(code, "posix_spawn"));
  (*out)[1] = UniqueFd();
  (*err)[1] = UniqueFd();
  CommandOutcome outcome;
  drain((*out)[0].get(), (*err)[0].get(), outcome.out, outcome.err);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A program ended by SIGKILL (9) gives 137.
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

} // namespace tov::platform
