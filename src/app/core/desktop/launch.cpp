#include "app/core/desktop/launch.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include <fmt/format.h>

#include "base/log.hpp"

extern char** environ;

namespace tov::launch {
namespace {

std::expected<void, std::string> run_opener(const std::string& target,
                                            const std::string& opener = "xdg-open") {
  std::string program = opener;
  char* argv[] = {program.data(), const_cast<char*>(target.c_str()), nullptr};
  pid_t pid = 0;
  if (const int e = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ); e != 0)
    return std::unexpected(fmt::format("{} could not start: {}", program, std::strerror(e)));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR)
      return std::unexpected(fmt::format("{}: {}", program, std::strerror(errno)));
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
    return {};
  if (WIFEXITED(status))
    return std::unexpected(fmt::format("{} ended with status {}", program, WEXITSTATUS(status)));
  return std::unexpected(fmt::format("{} was ended by signal {}", program, WTERMSIG(status)));
}

} // namespace

void open_path_detached(std::string target) {
  try {
    std::thread([target = std::move(target)] {
      ::pthread_setname_np(::pthread_self(), "launch");
      (void)run_opener(target);
    }).detach();
  } catch (const std::system_error& error) {
    log::logger("tolvane::launch")->warn("open: no thread to run it on: {}", error.what());
  }
}

void open_detached(std::string_view target) {
  open_path_detached(std::string(target));
}

std::expected<void, std::string> open_and_wait(const std::string& target, const std::string& opener) {
  return run_opener(target, opener);
}

} // namespace tov::launch
