/*
 * Listens on a loopback port the system picks and serves each client on a thread of its own. The
 * acceptor thread tracks a client and starts its worker; the worker speaks the HTTP or SOCKS5
 * opening, notes the target, connects to it locally and then relays bytes until one side ends. The
 * mutex guards the list of open sockets and the list of targets, which the workers, the acceptor
 * and the test's thread share. Destruction stops the acceptor first, then shuts the open sockets
 * down to wake the workers, then joins them.
 */
#pragma once
// A small forwarding proxy for tests, on 127.0.0.1: HTTP (absolute-form
// requests and CONNECT) or SOCKS5 without login. Whatever host a client asks
// for is noted and reached at 127.0.0.1 on the asked port, so made-up names
// work; the bytes are relayed as they are.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tov::test {

class TinyProxy {
public:
  enum class Kind { http, socks5 };

  explicit TinyProxy(Kind kind) : kind_(kind) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is still 0 here, which asks the system for a free port; getsockname below tells
    // which one it gave. On failure port() stays 0 and no thread starts.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0)
      return;
    socklen_t size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  TinyProxy(const TinyProxy&) = delete;
  TinyProxy& operator=(const TinyProxy&) = delete;
  ~TinyProxy() {
    // Set before the shutdown that wakes accept4, so the acceptor finds it set. Only after the
    // acceptor is joined is `workers_` sure not to grow.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    if (acceptor_.joinable())
      acceptor_.join();
    {
      std::lock_guard lock(mutex_);
      // Shut down, not closed: this ends a worker's blocked recv or poll, while the descriptor
      // remains the worker's to close. The lock is let go before the joins, because untrack_close
      // needs it.
      for (int fd : open_)
        ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& worker : workers_)
      worker.join();
    ::close(listener_);
  }

  std::uint16_t port() const { return port_; }

  // "host:port" of every connection asked for, in order.
  std::vector<std::string> asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }

private:
  static bool send_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
      // send may take only part of the data, hence the loop; MSG_NOSIGNAL turns a vanished peer
      // into an error instead of a SIGPIPE that would end the test program.
      ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
      if (sent <= 0)
        return false;
      data += sent;
      size -= static_cast<std::size_t>(sent);
    }
    return true;
  }
  static bool read_exact(int fd, unsigned char* data, std::size_t size) {
    while (size > 0) {
      ssize_t got = ::recv(fd, data, size, 0);
      if (got <= 0)
        return false;
      data += got;
      size -= static_cast<std::size_t>(got);
    }
    return true;
  }

  // Returns a tracked socket, which the caller must give to untrack_close, or -1 when nothing
  // listens on that port.
  int open_local(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      return -1;
    }
    track(fd);
    return fd;
  }

  void track(int fd) {
    std::lock_guard lock(mutex_);
    open_.push_back(fd);
  }
  void untrack_close(int fd) {
    // Removal and close happen under one lock, so the destructor cannot shut down a number that
    // has since been reused for another socket.
    std::lock_guard lock(mutex_);
    open_.erase(std::remove(open_.begin(), open_.end(), fd), open_.end());
    ::close(fd);
  }
  void note(std::string host_port) {
    std::lock_guard lock(mutex_);
    asked_.push_back(std::move(host_port));
  }

  void accept_loop() {
    for (;;) {
      int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0 || stopping_) {
        if (client >= 0)
          ::close(client);
        return;
      }
      // Tracked before the worker starts, so the destructor can wake that worker at whatever point
      // it waits.
      track(client);
      workers_.emplace_back([this, client] {
        serve(client);
        untrack_close(client);
      });
    }
  }

  // `pending_to_b` is what was already read from `a` and goes out first. End of stream or an error
  // on either side, or ten seconds without traffic, ends both directions.
  static void relay(int a, int b, std::string pending_to_b = {}) {
    if (!pending_to_b.empty() && !send_all(b, pending_to_b.data(), pending_to_b.size()))
      return;
    char buffer[16384];
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    for (;;) {
      if (::poll(fds, 2, 10'000) <= 0)
        return;
      for (int i = 0; i < 2; ++i) {
        if (fds[i].revents == 0)
          continue;
        ssize_t got = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
        if (got <= 0 || !send_all(fds[1 - i].fd, buffer, static_cast<std::size_t>(got)))
          return;
      }
    }
  }

  void serve(int client) {
    if (kind_ == Kind::http)
      serve_http(client);
    else
      serve_socks(client);
  }

  void serve_http(int client) {
    std::string head;
    char c;
    // Read a byte at a time so that nothing past the blank line is taken: a body or a tunnel's
    // first bytes stay in the socket for relay.
    while (head.find("\r\n\r\n") == std::string::npos) {
      if (::recv(client, &c, 1, 0) != 1 || head.size() > 65536)
        return;
      head += c;
    }
    auto first_space = head.find(' ');
    auto second_space = head.find(' ', first_space + 1);
    if (first_space == std::string::npos || second_space == std::string::npos)
      return;
    std::string method = head.substr(0, first_space);
    std::string target = head.substr(first_space + 1, second_space - first_space - 1);
    std::string authority = target;
    if (method != "CONNECT") {
      auto scheme_end = target.find("://");
      if (scheme_end == std::string::npos)
        return;
      authority = target.substr(scheme_end + 3);
      authority = authority.substr(0, authority.find('/'));
    }
    auto colon = authority.rfind(':');
    std::uint16_t port =
        colon == std::string::npos ? 80 : static_cast<std::uint16_t>(std::stoi(authority.substr(colon + 1)));
    // Noted before connecting, so refused targets are listed too. The authority is kept as the
    // client wrote it: no ":80" is added, and tunnels get a "CONNECT " prefix. Later requests on
    // the same connection are relayed without a note.
    note(method == "CONNECT" ? "CONNECT " + authority : authority);
    int upstream = open_local(port);
    if (upstream < 0) {
      const char* refused = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
      send_all(client, refused, std::strlen(refused));
      return;
    }
    if (method == "CONNECT") {
      const char* ok = "HTTP/1.1 200 Connection established\r\n\r\n";
      if (send_all(client, ok, std::strlen(ok)))
        relay(client, upstream);
    } else {
      // nginx takes absolute-form requests as they are.
      relay(client, upstream, head);
    }
    untrack_close(upstream);
  }

  void serve_socks(int client) {
    unsigned char greeting[2];
    if (!read_exact(client, greeting, 2) || greeting[0] != 5)
      return;
    std::vector<unsigned char> methods(greeting[1]);
    // The offered methods are read only to move past them; the answer is "no login" whatever they
    // were.
    if (!read_exact(client, methods.data(), methods.size()))
      return;
    const unsigned char no_login[2] = {5, 0};
    if (!send_all(client, reinterpret_cast<const char*>(no_login), 2))
      return;
    unsigned char request[4];
    if (!read_exact(client, request, 4) || request[1] != 1)
      return;
    std::string host;
    // Type 3 is a name preceded by its length, type 1 a four-byte IPv4 address; others, IPv6 among
    // them, end the connection without a reply.
    if (request[3] == 3) {
      unsigned char length;
      if (!read_exact(client, &length, 1))
        return;
      host.resize(length);
      if (!read_exact(client, reinterpret_cast<unsigned char*>(host.data()), length))
        return;
    } else if (request[3] == 1) {
      unsigned char ip[4];
      if (!read_exact(client, ip, 4))
        return;
      char text[INET_ADDRSTRLEN];
      ::inet_ntop(AF_INET, ip, text, sizeof text);
      host = text;
    } else {
      return;
    }
    unsigned char port_bytes[2];
    if (!read_exact(client, port_bytes, 2))
      return;
    // High byte first: 0x1F and 0x90 give 0x1F90, which is 8080.
    auto port = static_cast<std::uint16_t>(port_bytes[0] << 8 | port_bytes[1]);
    note(host + ":" + std::to_string(port));
    int upstream = open_local(port);
    unsigned char reply[10] = {5, static_cast<unsigned char>(upstream < 0 ? 5 : 0), 0, 1, 0, 0, 0, 0, 0, 0};
    if (send_all(client, reinterpret_cast<const char*>(reply), sizeof reply) && upstream >= 0)
      relay(client, upstream);
    if (upstream >= 0)
      untrack_close(upstream);
  }

  Kind kind_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::vector<std::thread> workers_; // touched by the acceptor only, then joined
  mutable std::mutex mutex_;
  std::vector<int> open_;
  std::vector<std::string> asked_;
};

} // namespace tov::test
