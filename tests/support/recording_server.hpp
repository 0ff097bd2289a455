#pragma once
// A tiny HTTP server on 127.0.0.1 for the misbehaviours a real server will not
// show: it records the exact bytes of every request and lets the test script
// each answer (ignore Range, close after N bytes, lie in Content-Length,
// answer late...). One thread per connection; requests on one connection are
// read one after the other (keep-alive).

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <sys/socket.h>

#include "support/loopback_server.hpp"

namespace tov::test {

class RecordingServer {
public:
  struct Exchange {
    std::string request;       // head and body, exactly as received
    std::size_t index;         // 0 for the server's first request
    std::size_t on_connection; // 0 for a connection's first request
    int fd;
    bool closed = false;

    bool send(std::string_view bytes) { return send_all(fd, bytes); }
    // Ends the connection after this answer.
    void close() { closed = true; }
  };
  using Script = std::function<void(Exchange&)>;

  explicit RecordingServer(Script script) : script_(std::move(script)) {}

  std::uint16_t port() const { return server_.port(); }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port()); }
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::size_t connections() const { return server_.connections(); }
  // Connections whose peer has closed them (or that the script closed).
  std::size_t connections_ended() const { return server_.connections_ended(); }

private:
  // Reads one request (head, then a Content-Length body); empty at the end.
  static std::string read_request(int fd, std::string& pending) {
    for (;;) {
      auto end = pending.find("\r\n\r\n");
      if (end != std::string::npos) {
        std::size_t head = end + 4;
        std::size_t body = 0;
        std::string lower;
        for (char c : pending.substr(0, head))
          lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (auto at = lower.find("\r\ncontent-length:"); at != std::string::npos)
          body = std::stoul(lower.substr(at + 17));
        if (pending.size() >= head + body) {
          std::string request = pending.substr(0, head + body);
          pending.erase(0, head + body);
          return request;
        }
      }
      char buffer[16384];
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0)
        return {};
      pending.append(buffer, static_cast<std::size_t>(n));
    }
  }

  void serve(int fd) {
    std::string pending;
    for (std::size_t on_connection = 0;; ++on_connection) {
      std::string request = read_request(fd, pending);
      if (request.empty())
        break;
      Exchange exchange{request, 0, on_connection, fd};
      {
        std::lock_guard lock(mutex_);
        exchange.index = requests_.size();
        requests_.push_back(request);
      }
      script_(exchange);
      if (exchange.closed)
        break;
    }
  }

  Script script_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  LoopbackServer server_{[this](int fd) { serve(fd); }}; // last: its threads end first
};

} // namespace tov::test
