#include "app/core/desktop/launch.hpp"

#include <cerrno>
#include <system_error>

#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "base/log.hpp"

extern char** environ;

namespace tov::launch {
namespace {

void run_opener(const std::string& target) {
  std::string program = "xdg-open";
  char* argv[] = {program.data(), const_cast<char*>(target.c_str()), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
    return;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

} // namespace

void open_path_detached(std::string target) {
  try {
    std::thread([target = std::move(target)] {
      ::pthread_setname_np(::pthread_self(), "launch");
      run_opener(target);
    }).detach();
  } catch (const std::system_error& error) {
    log::logger("tolvane::launch")->warn("open: no thread to run it on: {}", error.what());
  }
}

void open_detached(std::string_view target) {
  open_path_detached(std::string(target));
}

} // namespace tov::launch
