#pragma once
// A private D-Bus message bus for one test: dbus-daemon on its own socket
// with the given configuration, ended on every way out of the test. The
// object's end stops it (a fixture's teardown, a failed assertion's return);
// a test program that dies before that (a crash of the code under test, an
// abort) takes its daemon with it, as the daemon is told to end with the
// thread that started it. Tests start their bus on the test's own thread.
//
// Tests that want a bus start one of these; no test uses the session bus of
// whoever runs it (the test runner points DBUS_SESSION_BUS_ADDRESS at a bus
// that is not there), so none can start services there that outlive it.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/child.hpp"
#include "support/latch.hpp"

namespace tov::test {

class PrivateBus {
public:
  explicit PrivateBus(const std::string& config_file) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
      return;
    std::vector<std::string> args = {"/usr/bin/dbus-daemon", "--nofork", "--print-address",
                                     "--config-file=" + config_file};
    std::vector<char*> argv;
    for (auto& arg : args)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls until the exec.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) // the test ended before the line above
        ::_exit(127);
      const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (in >= 0)
        ::dup2(in, 0);
      ::dup2(out[1], 1);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    // The daemon prints its address once it listens; one that never does is
    // no bus.
    const auto until = std::chrono::steady_clock::now() + k_stage_bound;
    std::string line;
    char c = 0;
    while (pid_ > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      pollfd ready{out[0], POLLIN, 0};
      if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) == 0)
        break;
      const ssize_t n = ::read(out[0], &c, 1);
      if (n < 0 && errno == EINTR)
        continue;
      if (n != 1)
        break;
      if (c == '\n') {
        address_ = std::move(line);
        break;
      }
      line += c;
    }
    ::close(out[0]);
    if (address_.empty())
      stop();
  }
  ~PrivateBus() { stop(); }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // Empty when the daemon did not start.
  const std::string& address() const { return address_; }
  // The daemon's process while it runs; -1 when it did not start or ended.
  pid_t pid() const { return pid_; }

private:
  // Asks the daemon to end, and ends it when it does not within the bound.
  void stop() {
    if (pid_ <= 0)
      return;
    end_child(pid_, k_stage_bound);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  std::string address_;
};

// A session bus of the test's own with no service folders: nothing on it
// starts on demand, so only what the test puts there answers.
class SessionBus : public PrivateBus {
public:
  SessionBus() : PrivateBus(std::string(TOV_TEST_FIXTURES) + "/keyring/session-bus.conf") {}
};

} // namespace tov::test
