#pragma once
// A stand-in for a running program that holds its channel port on 127.0.0.1
// but takes no request there: one that drops each connection (reset) once
// the request is in, or another user's program (a listener of the user
// nobody; needs root). Its endpoint file
// names the port and the process that holds it, as the program's would.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ipc/endpoint.hpp"
#include "platform/unique_fd.hpp"
#include "support/latch.hpp"
#include "support/loopback_server.hpp"
#include "support/nginx.hpp"
#include "support/program.hpp"
#include "support/server_process.hpp"

namespace tov::ipc::test {

enum class PortHolder { dropping_program, another_users_program };

class HeldPort {
public:
  explicit HeldPort(PortHolder holder) {
    if (holder == PortHolder::dropping_program) {
      std::uint16_t port = 0;
      listener_ = platform::UniqueFd(tov::test::listen_on_loopback(port));
      port_ = port;
      pid_ = static_cast<std::uint32_t>(::getpid());
      // Each request line is read whole, then its connection reset.
      dropper_ = std::thread([fd = listener_.get()] {
        while (true) {
          platform::UniqueFd connection(::accept(fd, nullptr, nullptr));
          if (!connection)
            return;
          char c = 0;
          while (::recv(connection.get(), &c, 1, 0) == 1 && c != '\n') {
          }
          const linger reset{1, 0};
          ::setsockopt(connection.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
      });
      return;
    }
    if (::geteuid() != 0)
      return;
    const std::uint16_t port = tov::test::free_port();
    program_.emplace(tov::test::start_program({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                               "--clear-groups", "/usr/bin/python3", "-c",
                                               "import socket, sys, time\n"
                                               "s = socket.socket()\n"
                                               "s.bind(('127.0.0.1', int(sys.argv[1])))\n"
                                               "s.listen(8)\n"
                                               "time.sleep(600)\n",
                                               std::to_string(port)}));
    if (!tov::test::wait_until([&] { return tov::test::accepts_connections(port); }))
      return;
    port_ = port;
    pid_ = static_cast<std::uint32_t>(program_->pid());
  }
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;
  ~HeldPort() {
    if (dropper_.joinable()) {
      ::shutdown(listener_.get(), SHUT_RDWR); // ends the accept
      dropper_.join();
    }
  }

  // False when it could not be made here (another user needs root).
  bool holds() const { return port_ != 0; }
  std::uint32_t pid() const { return pid_; }
  // Writes the endpoint file into `data`.
  void plant(const std::filesystem::path& data) const {
    std::filesystem::create_directories(data);
    std::ofstream(data / "ipc.json") << write_endpoint_json({port_, std::string(64, 'a'), pid_});
  }

private:
  platform::UniqueFd listener_;
  std::thread dropper_;
  std::optional<tov::test::RunningProgram> program_;
  std::uint16_t port_ = 0;
  std::uint32_t pid_ = 0;
};

} // namespace tov::ipc::test
