/*
 * Runs the browser-host registration on a detached thread and, more generally, runs a program
 * under a time limit. An atomic flag lets one registration run at a time. Its worker waits for the
 * helper through run_and_wait, clears the flag, raises the shared counter and calls repaint last,
 * so a window redrawn by it sees the new count.
 */
#include "app/core/requests/host_registration.hpp"

#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>

#include "base/log.hpp"
#include "platform/spawn.hpp"

extern char** environ;

namespace tov {
namespace {

std::atomic<bool> running{false};

void register_nmhost(const std::function<void()>& repaint) {
  if (auto own = platform::own_program_resolved())
    launch::run_and_wait(own->parent_path() / "tolvane-nmhost", {"--register"});
  // Cleared before the counter is raised, so whoever notices the new count no longer finds this
  // registration running.
  running.store(false);
  extension::registrations_done.fetch_add(1);
  if (repaint)
    repaint();
}

} // namespace

bool extension::registration_running() {
  return running.load();
}

void extension::register_hosts_in_background(std::function<void()> repaint) {
  // The exchange tests and sets in one step: of two callers arriving together, one gets false and
  // goes on.
  if (running.exchange(true))
    return;
  try {
    std::thread([repaint = std::move(repaint)] {
      ::pthread_setname_np(::pthread_self(), "set-up");
      register_nmhost(repaint);
    }).detach();
  } catch (const std::system_error&) {
    // No worker exists to clear the flag here; left set, it would turn away every later call.
    running.store(false);
  }
}

void launch::run_and_wait(const std::filesystem::path& program, const std::vector<std::string>& args,
                          std::chrono::milliseconds limit) {
  auto log = log::logger("tolvane::launch");
  std::string path = program.string();
  // posix_spawn wants writable char pointers. They point into path and these copies, which must
  // stay unchanged until the spawn.
  std::vector<std::string> copies = args;
  std::vector<char*> argv{path.data()};
  for (auto& arg : copies)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  for (int fd : {0, 1, 2})
    ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  pid_t pid = 0;
  int failed = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    log->debug("{}: {}", path, std::error_code(failed, std::generic_category()).message());
    return;
  }
  auto start = std::chrono::steady_clock::now();
  while (true) {
    int status = 0;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid)
      return;
    // An interrupted wait is no failure: it falls through to the time check and the next poll.
    if (done < 0 && errno != EINTR) {
      log->warn("a program couldn't be waited for: {}",
                std::error_code(errno, std::generic_category()).message());
      return;
    }
    if (std::chrono::steady_clock::now() - start >= limit) {
      log->warn("a program still running after {} s was ended",
                std::chrono::duration_cast<std::chrono::seconds>(limit).count());
      ::kill(pid, SIGKILL);
      // Waits without WNOHANG, so the killed child is reaped and leaves no zombie.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

} // namespace tov
