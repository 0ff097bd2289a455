#pragma once
// A private network namespace for tests that need network adapters of their
// own (veth pairs). A network namespace belongs to a thread, not to the
// process: one is made by a thread of its own and kept alive by a
// descriptor; code runs in it on a thread that enters it (threads that this
// code starts, a runtime's among them, are inside too), and programs run in
// it as children of such a thread. Nothing made inside is seen by the rest
// of the machine, and everything goes away with the descriptor and the
// processes started inside.
//
// Making one needs CAP_SYS_ADMIN: create() says why it could not.

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <expected>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tov::test {

class NetNamespace {
public:
  // A new namespace with its loopback interface up.
  static std::expected<NetNamespace, std::string> create() {
    int fd = -1;
    std::string why;
    std::thread([&] {
      if (::unshare(CLONE_NEWNET) != 0) {
        why = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
        return;
      }
      fd = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
      if (fd < 0)
        why = std::string("/proc/thread-self/ns/net: ") + std::strerror(errno);
    }).join();
    if (fd < 0)
      return std::unexpected(why);
    NetNamespace made(fd);
    if (ip().empty())
      return std::unexpected(std::string("the ip program (iproute2) is not installed"));
    if (auto up = made.command({ip(), "link", "set", "lo", "up"}); up.code != 0)
      return std::unexpected("ip link set lo up: " + up.output);
    return made;
  }

  // iproute2's ip program; empty when it is not installed.
  static std::string ip() {
    for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
      if (::access(path, X_OK) == 0)
        return path;
    return {};
  }

  NetNamespace(NetNamespace&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  NetNamespace& operator=(NetNamespace&&) = delete;
  ~NetNamespace() {
    if (fd_ >= 0)
      ::close(fd_);
  }

  // Runs `body` on a thread inside the namespace; false when the thread
  // could not enter it (then `body` did not run).
  bool run(const std::function<void()>& body) const {
    bool entered = false;
    std::thread([&] {
      if (::setns(fd_, CLONE_NEWNET) != 0)
        return;
      entered = true;
      body();
    }).join();
    return entered;
  }

  struct Ran {
    int code = -1; // the exit code; -1 when it did not run or was killed
    std::string output;
  };

  // Runs a program (a path, or a name looked up in PATH) inside the namespace and waits for it.
  Ran command(std::vector<std::string> args) const {
    Ran ran;
    run([&] { ran = spawn_here(args); });
    return ran;
  }

  // Runs `args` as `command` does, failing with their output when the exit
  // code is not 0.
  std::expected<void, std::string> commands(const std::vector<std::vector<std::string>>& list) const {
    for (const auto& args : list) {
      auto ran = command(args);
      if (ran.code != 0) {
        std::string line;
        for (const auto& arg : args)
          line += arg + " ";
        return std::unexpected(line + "-> " + std::to_string(ran.code) + ": " + ran.output);
      }
    }
    return {};
  }

  // The namespace as a path, the form `ip link ... netns` takes.
  std::string path() const { return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd_); }

  // Bytes received and sent by each interface, as the calling thread's
  // namespace counts them: call it inside run().
  struct Counters {
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
  };
  static std::map<std::string, Counters> counters_here() {
    std::map<std::string, Counters> out;
    std::ifstream in("/proc/thread-self/net/dev");
    std::string line;
    while (std::getline(in, line)) {
      auto colon = line.find(':');
      if (colon == std::string::npos)
        continue;
      std::string name = line.substr(0, colon);
      name.erase(0, name.find_first_not_of(' '));
      std::istringstream fields(line.substr(colon + 1));
      std::uint64_t value = 0;
      std::vector<std::uint64_t> values;
      while (fields >> value)
        values.push_back(value);
      if (values.size() >= 9)
        out[name] = Counters{values[0], values[8]};
    }
    return out;
  }

private:
  explicit NetNamespace(int fd) : fd_(fd) {}

  static Ran spawn_here(const std::vector<std::string>& args) {
    Ran ran;
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
      return ran;
    std::vector<char*> argv;
    for (const auto& arg : args)
      argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    pid_t pid = -1;
    int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (spawned != 0) {
      ::close(pipe_fds[0]);
      ran.output = std::string("cannot start ") + args[0] + ": " + std::strerror(spawned);
      return ran;
    }
    char buffer[4096];
    for (;;) {
      ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
      if (got < 0 && errno == EINTR)
        continue;
      if (got <= 0)
        break;
      ran.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
      ran.code = WEXITSTATUS(status);
    return ran;
  }

  int fd_ = -1;
};

} // namespace tov::test
