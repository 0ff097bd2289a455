#pragma once
// What the small servers of our tests share: a listening socket on a free
// port of 127.0.0.1, one thread per accepted connection, and a stop that
// ends every connection (and every other socket a server registers, such as
// an FTP data connection) so that no thread outlives the server.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/latch.hpp"

namespace tov::test {

// A listening socket on 127.0.0.1 (or another IPv4 address of this host,
// in host order) with a port of the system's choice.
inline int listen_on_loopback(std::uint16_t& port, int backlog = 16, std::uint32_t host = INADDR_LOOPBACK) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(host);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(fd, backlog);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

// Sends every byte, unless the peer is gone (false).
inline bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0)
      return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

class LoopbackServer {
public:
  // Runs `serve` on its own thread for each accepted connection; the
  // connection is shut down and closed when `serve` returns.
  using Serve = std::function<void(int fd)>;

  // `host`: the IPv4 address to listen on, in host order (another of this
  // host's own, in a test's private network namespace).
  explicit LoopbackServer(Serve serve, std::uint32_t host = INADDR_LOOPBACK) : serve_(std::move(serve)) {
    listener_ = listen_on_loopback(port_, 64, host);
    if (::pipe(wake_) != 0)
      wake_[0] = wake_[1] = -1;
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  ~LoopbackServer() {
    stopping_ = true;
    if (wake_[1] >= 0)
      (void)::write(wake_[1], "x", 1);
    acceptor_.join();
    {
      std::lock_guard lock(mutex_);
      for (int fd : open_)
        ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& thread : workers_)
      thread.join();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
  }

  std::uint16_t port() const { return port_; }
  std::size_t connections() const { return connections_.value(); }
  // Connections whose `serve` has returned.
  std::size_t connections_ended() const { return ended_.value(); }
  // Blocks until `n` connections were accepted (or ended), at most `limit`.
  bool wait_for_connections(std::size_t n, std::chrono::milliseconds limit = k_stage_bound) const {
    return connections_.wait_for(n, limit);
  }
  bool wait_for_connections_ended(std::size_t n, std::chrono::milliseconds limit = k_stage_bound) const {
    return ended_.wait_for(n, limit);
  }
  // A socket of the server's own that the stop must end too, until forgotten.
  void track(int fd) {
    std::lock_guard lock(mutex_);
    open_.push_back(fd);
  }
  void forget(int fd) {
    std::lock_guard lock(mutex_);
    std::erase(open_, fd);
  }

private:
  void accept_loop() {
    for (;;) {
      pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      ::poll(fds, 2, -1);
      if (stopping_)
        return;
      if (!(fds[0].revents & POLLIN))
        continue;
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0)
        continue;
      track(fd);
      connections_.add();
      std::lock_guard lock(mutex_);
      workers_.emplace_back([this, fd] {
        serve_(fd);
        ::shutdown(fd, SHUT_RDWR);
        forget(fd);
        ::close(fd);
        ended_.add();
      });
    }
  }

  Serve serve_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  Count connections_;
  Count ended_;
  std::mutex mutex_;
  std::vector<int> open_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

} // namespace tov::test
