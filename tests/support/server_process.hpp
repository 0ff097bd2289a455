#pragma once
// A test peer run in the foreground as a child process, started with its
// arguments, waited for until its port accepts connections, and stopped
// (SIGTERM, then SIGKILL) with the object.

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/child.hpp"
#include "support/latch.hpp"

extern char** environ;

namespace tov::test {

inline bool accepts_connections(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

class ServerProcess {
public:
  ServerProcess() = default;
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  ~ServerProcess() { stop(); }

  // Starts `args` and waits until `port` on 127.0.0.1 accepts connections;
  // false when it does not within ten seconds or the program ends. Its
  // output goes to `output` when one is given.
  bool start(std::vector<std::string> args, std::uint16_t port, const std::filesystem::path& output = {}) {
    std::vector<char*> argv;
    for (auto& arg : args)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output.empty()) {
      posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      pid_ = -1;
      return false;
    }
    bool died = false;
    bool up = wait_until([&] {
      int status = 0;
      died = ::waitpid(pid_, &status, WNOHANG) == pid_;
      return died || accepts_connections(port);
    });
    if (died)
      pid_ = -1;
    return up && !died;
  }

  void stop() {
    end_child(pid_);
    pid_ = -1;
  }

private:
  pid_t pid_ = -1;
};

} // namespace tov::test
