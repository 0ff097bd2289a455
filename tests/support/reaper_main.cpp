// Runs one test program and, once it has ended, ends whatever it left
// running: a server whose owner never ran its destructor (the test program
// aborted), a program restarted by the one under test, a helper detached by
// it. Without this, such a process keeps the test's output pipe open and the
// test runner waits for it long after the test has ended.
//
// tov_test_reaper PROGRAM [ARGUMENTS...]
//
// It is the test's subreaper: every process orphaned below it becomes its
// child rather than init's, so it can find them all, and a test runner that
// kills a timed-out test with all its children (ctest does) reaches them too.
// What it ends is named on standard error; the exit code is the program's.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/processes.hpp"

namespace {

// This process's children: the processes whose parent it is.
std::vector<pid_t> children() {
  std::vector<pid_t> found;
  const pid_t self = ::getpid();
  for (const tov::test::ProcessStat& process : tov::test::all_processes())
    if (process.parent == self)
      found.push_back(process.pid);
  return found;
}

std::string name_of(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// Reaps every child that has ended, without waiting; the test program's
// status goes to `status` when it is among them.
void reap_ended(pid_t test, int& status, bool& test_ended) {
  int child_status = 0;
  pid_t done = 0;
  while ((done = ::waitpid(-1, &child_status, WNOHANG)) > 0)
    if (done == test) {
      status = child_status;
      test_ended = true;
    }
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: tov_test_reaper PROGRAM [ARGUMENTS...]\n", stderr);
    return 2;
  }
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
    std::perror("tov_test_reaper: PR_SET_CHILD_SUBREAPER");
  pid_t test = ::fork();
  if (test < 0) {
    std::perror("tov_test_reaper: fork");
    return 2;
  }
  if (test == 0) {
    ::execv(argv[1], argv + 1);
    std::perror("tov_test_reaper: exec");
    ::_exit(127);
  }
  // A stop asked of the reaper is the test's: passed on to it. No restart,
  // so that the wait below sees the signal.
  struct sigaction pass_on {};
  pass_on.sa_handler = [](int) {};
  for (int signal : {SIGTERM, SIGINT, SIGHUP})
    ::sigaction(signal, &pass_on, nullptr);
  int status = 0;
  bool test_ended = false;
  while (!test_ended) {
    int child_status = 0;
    pid_t done = ::waitpid(-1, &child_status, 0);
    if (done == test) {
      status = child_status;
      test_ended = true;
    } else if (done < 0 && errno == EINTR) {
      ::kill(test, SIGTERM);
    } else if (done < 0) {
      break;
    }
  }
  // Killing one may orphan its own children onto this process: again until
  // none is left.
  for (int round = 0; round < 100; ++round) {
    reap_ended(test, status, test_ended);
    auto left = children();
    if (left.empty())
      break;
    for (pid_t pid : left) {
      std::fprintf(stderr, "tov_test_reaper: the test left %s (%d) running; ended\n", name_of(pid).c_str(),
                   static_cast<int>(pid));
      ::kill(pid, SIGKILL);
    }
    for (pid_t pid : left)
      ::waitpid(pid, nullptr, 0);
  }
  if (!test_ended)
    return 2;
  if (WIFSIGNALED(status))
    return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
