#pragma once
// A TCP relay on 127.0.0.1 in front of another local server: every
// connection it accepts is counted and its bytes passed on both ways
// unchanged, so that a test can count the connections a client makes to a
// real peer (nginx with TLS) that does not log them itself.

#include <cstdint>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/loopback_server.hpp"

namespace tov::test {

class CountingRelay {
public:
  explicit CountingRelay(std::uint16_t upstream) : upstream_(upstream) {}

  std::uint16_t port() const { return server_.port(); }
  std::size_t connections() const { return server_.connections(); }

private:
  void relay(int client) {
    int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(upstream_);
    server_.track(upstream);
    if (::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
      pump(client, upstream);
    server_.forget(upstream);
    ::close(upstream);
  }

  // Passes bytes both ways until either side closes.
  static void pump(int client, int upstream) {
    char buffer[16384];
    for (bool open = true; open;) {
      pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
      if (::poll(fds, 2, -1) <= 0)
        break;
      for (int i = 0; i < 2 && open; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
          continue;
        ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
        open = n > 0 && send_all(fds[i].fd == client ? upstream : client,
                                 std::string_view(buffer, static_cast<std::size_t>(n)));
      }
    }
  }

  std::uint16_t upstream_;
  LoopbackServer server_{[this](int fd) { relay(fd); }}; // last: its threads end first
};

} // namespace tov::test
