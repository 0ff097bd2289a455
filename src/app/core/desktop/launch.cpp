#include "app/core/desktop/launch.hpp"

#include <cerrno>
#include <system_error>

#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "base/log.hpp"
#include "i18n/i18n.hpp"

extern char** environ;

namespace tov::launch {
namespace {

// None when the opener took it; else why not.
std::optional<std::string> run_opener(const std::string& target) {
  std::string program = "xdg-open";
  char* argv[] = {program.data(), const_cast<char*>(target.c_str()), nullptr};
  pid_t pid = 0;
  if (const int code = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ); code != 0)
    return std::error_code(code, std::generic_category()).message();
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status))
    return std::string(i18n::tr("the program for it stopped before it opened it"));
  return opener_failure(WEXITSTATUS(status));
}

} // namespace

std::optional<std::string> opener_failure(int exit_code) {
  switch (exit_code) {
  case 0:
    return std::nullopt;
  case 2:
    return std::string(i18n::tr("it is not there"));
  case 3:
    return std::string(i18n::tr("no program on this computer opens it"));
  case 4:
    return std::string(i18n::tr("the program for it could not open it"));
  default:
    return std::string(i18n::tr("the desktop's opener failed"));
  }
}

void open_path_detached(std::string target, std::function<void(std::string error)> failed) {
  try {
    std::thread([target = std::move(target), failed = std::move(failed)] {
      ::pthread_setname_np(::pthread_self(), "launch");
      if (auto error = run_opener(target)) {
        log::logger("tolvane::launch")->warn("open: {}", *error);
        if (failed)
          failed(std::move(*error));
      }
    }).detach();
  } catch (const std::system_error& error) {
    log::logger("tolvane::launch")->warn("open: no thread to run it on: {}", error.what());
    if (failed)
      failed(error.code().message());
  }
}

void open_path_detached(std::string target) {
  open_path_detached(std::move(target), nullptr);
}

void open_detached(std::string_view target) {
  open_path_detached(std::string(target));
}

} // namespace tov::launch
