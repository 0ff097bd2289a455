/*
 * Runs an external opener as a child process and turns the way it ended into a value or a message.
 * spawn_and_wait is the one place that starts and reaps a child. open_and_wait calls it on the
 * caller's thread, while the detached functions reach it through run_on_own_thread. The
 * open_path_detached overloads and open_detached narrow down to open_path_answered, which reports
 * back through a callback. No state is shared between calls, so closures own the strings they
 * carry.
 */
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
#include "i18n/i18n.hpp"

extern char** environ;

namespace tov::launch {
namespace {

// Runs `opener target` and waits for it: the wait status, or why it could
// not run.
std::expected<int, std::string> spawn_and_wait(const std::string& target, const std::string& opener) {
  std::string program = opener;
  char* argv[] = {program.data(), const_cast<char*>(target.c_str()), nullptr};
  pid_t pid = 0;
  // posix_spawnp returns the error number instead of setting errno, so the message is built from
  // e.
  if (const int e = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ); e != 0)
    return std::unexpected(fmt::format("{} could not start: {}", program, std::strerror(e)));
  int status = 0;
  // A signal handler can interrupt the wait with EINTR; giving up then would leave the child
  // unreaped and its status lost.
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR)
      return std::unexpected(fmt::format("{}: {}", program, std::strerror(errno)));
  return status;
}

// None when the opener took it; else why not, in the user's words.
std::optional<std::string> run_opener_told(const std::string& target) {
  const auto status = spawn_and_wait(target, "xdg-open");
  if (!status)
    return status.error();
  // WEXITSTATUS has a meaning only after a normal exit, so a child ended by a signal is answered
  // before the exit code is read.
  if (!WIFEXITED(*status))
    return std::string(i18n::tr("the program for it stopped before it opened it"));
  return opener_failure(WEXITSTATUS(*status));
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

// The thread keeps the bare name pointer, so name must outlive it; the callers here pass literals.
// Linux takes at most 15 characters for a thread name. An exception that escapes work ends the
// program, since the catch below covers just the creation of the thread.
std::expected<void, std::string> run_on_own_thread(const char* name, std::function<void()> work,
                                                   std::string_view what) {
  try {
    std::thread([name, work = std::move(work)] {
      ::pthread_setname_np(::pthread_self(), name);
      work();
    }).detach();
    return {};
  } catch (const std::system_error& error) {
    log::logger("tolvane::launch")
        ->warn("{}: no thread to run it on: {}", what.empty() ? name : what, error.what());
    return std::unexpected(error.code().message());
  }
}

void open_path_answered(std::string target, std::function<void(std::optional<std::string> error)> told) {
  // told is copied into the closure, not moved, because it is still needed below if no thread
  // starts. The work has not run in that case, so told is called once either way.
  const auto started = run_on_own_thread(
      "launch",
      [target, told] {
        std::optional<std::string> error = run_opener_told(target);
        if (error)
          log::logger("tolvane::launch")->warn("open: {}", *error);
        if (told)
          told(std::move(error));
      },
      "open");
  if (!started && told)
    told(started.error());
}

void open_path_detached(std::string target, std::function<void(std::string error)> failed) {
  open_path_answered(std::move(target), [failed = std::move(failed)](std::optional<std::string> error) {
    if (error && failed)
      failed(std::move(*error));
  });
}

void start_detached(std::filesystem::path program, std::string argument) {
  (void)run_on_own_thread("launch", [program = std::move(program), argument = std::move(argument)] {
    // Only a failure to start or to wait is logged; the program's own exit status is ignored.
    if (const auto status = spawn_and_wait(argument, program.string()); !status)
      log::logger("tolvane::launch")->warn("start: {}", status.error());
  });
}

void open_path_detached(std::string target) {
  open_path_detached(std::move(target), nullptr);
}

void open_detached(std::string_view target) {
  // The view is copied into a string because the thread may outlive the caller's text.
  open_path_detached(std::string(target));
}

std::expected<void, std::string> open_and_wait(const std::string& target, const std::string& opener) {
  const auto status = spawn_and_wait(target, opener);
  if (!status)
    return std::unexpected(status.error());
  if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
    return {};
  if (WIFEXITED(*status))
    return std::unexpected(fmt::format("{} ended with status {}", opener, WEXITSTATUS(*status)));
  // waitpid was called without flags, so a child that did not exit was ended by a signal and
  // WTERMSIG is valid.
  return std::unexpected(fmt::format("{} was ended by signal {}", opener, WTERMSIG(*status)));
}

} // namespace tov::launch
