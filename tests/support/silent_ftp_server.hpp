/*
 * The constructor listens on loopback and starts a thread that talks to the one client; the thread
 * keeps reading after its last reply, so the client meets silence and not a closed connection.
 */
#pragma once
// An FTP server on 127.0.0.1 that greets, accepts USER and TYPE, and then
// answers nothing: for the time-outs of the exchanges after login. It serves
// one connection.

#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tov::test {

class SilentFtpServer {
public:
  SilentFtpServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 4);
    // The bind left the port at 0, so the kernel chose a free one, read back here for port().
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  SilentFtpServer(const SilentFtpServer&) = delete;
  SilentFtpServer& operator=(const SilentFtpServer&) = delete;
  ~SilentFtpServer() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    // Shutting down the listener wakes a pending accept but not a recv on an accepted client, so
    // the client must hang up first or this join keeps waiting.
    thread_.join();
  }
  std::uint16_t port() const { return port_; }

private:
  void serve() {
    int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0)
      return;
    auto say = [client](std::string_view text) {
      (void)!::send(client, text.data(), text.size(), MSG_NOSIGNAL);
    };
    say("220 hello\r\n");
    std::string pending;
    char buffer[512];
    while (true) {
      ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0)
        break;
      pending.append(buffer, static_cast<std::size_t>(n));
      // One recv may hold several commands or part of one: "USER a\r\nTY" yields one line and "TY"
      // waits for more bytes.
      for (auto end = pending.find("\r\n"); end != std::string::npos; end = pending.find("\r\n")) {
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 2);
        // 230 logs the client in without asking for a password.
        if (line.starts_with("USER"))
          say("230 in\r\n");
        else if (line.starts_with("TYPE"))
          say("200 binary\r\n");
      }
    }
    ::close(client);
  }

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

} // namespace tov::test
