#pragma once
// A tiny HTTP server on 127.0.0.1 for the misbehaviours a real server will not
// show: it records the exact bytes of every request and lets the test script
// each answer (ignore Range, close after N bytes, lie in Content-Length,
// answer late, change the file after some requests...). One thread per connection; requests on one connection
// are read one after the other (keep-alive).

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <sys/socket.h>

#include "support/latch.hpp"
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
  // Blocks until `n` requests have arrived (their script may still run), at
  // most `limit`.
  bool wait_for_requests(std::size_t n, std::chrono::milliseconds limit = k_stage_bound) const {
    return arrived_.wait_for(n, limit);
  }
  std::size_t connections() const { return server_.connections(); }
  // Connections whose peer has closed them (or that the script closed).
  std::size_t connections_ended() const { return server_.connections_ended(); }
  bool wait_for_connections(std::size_t n, std::chrono::milliseconds limit = k_stage_bound) const {
    return server_.wait_for_connections(n, limit);
  }
  bool wait_for_connections_ended(std::size_t n, std::chrono::milliseconds limit = k_stage_bound) const {
    return server_.wait_for_connections_ended(n, limit);
  }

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
      arrived_.add();
      script_(exchange);
      if (exchange.closed)
        break;
    }
  }

  Script script_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  Count arrived_;
  LoopbackServer server_{[this](int fd) { serve(fd); }}; // last: its threads end first
};

// The range a request asks for ("Range: bytes=A-B"), the end clamped to the
// content; none without one.
inline std::optional<std::pair<std::uint64_t, std::uint64_t>> asked_range(const std::string& request,
                                                                          std::uint64_t size) {
  auto at = request.find("\r\nRange: bytes=");
  if (at == std::string::npos)
    return std::nullopt;
  at += 15;
  std::uint64_t first = 0;
  std::uint64_t last = size - 1;
  auto dash = request.find('-', at);
  std::from_chars(request.data() + at, request.data() + dash, first);
  auto line_end = request.find("\r\n", dash);
  if (line_end > dash + 1)
    std::from_chars(request.data() + dash + 1, request.data() + line_end, last);
  return std::pair{first, std::min(last, size - 1)};
}

// Answers a ranged request with 206 and those bytes of `body` (the whole
// body with 200 without a Range); `headers` go along; `late` shifts the
// range the answer claims and sends. Bytes go in pieces of `piece`. Bytes of
// the body from `cut_at` on are never sent: the connection ends there.
inline void answer_range(RecordingServer::Exchange& exchange, const std::string& body,
                         const std::string& headers = {}, std::uint64_t late = 0, std::size_t piece = 1 << 20,
                         std::uint64_t cut_at = UINT64_MAX) {
  const std::uint64_t size = body.size();
  auto range = asked_range(exchange.request, size);
  std::string head;
  std::uint64_t first = 0;
  std::string_view part = body;
  if (range) {
    first = range->first + late;
    part = std::string_view(body).substr(first, range->second - first + 1);
    head = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(first) + "-" +
           std::to_string(range->second) + "/" + std::to_string(size) + "\r\n";
  } else {
    head = "HTTP/1.1 200 OK\r\n";
  }
  head += "Content-Length: " + std::to_string(part.size()) + "\r\n" + headers + "\r\n";
  if (!exchange.send(head))
    return;
  if (first + part.size() > cut_at) {
    part = part.substr(0, cut_at > first ? cut_at - first : 0);
    exchange.close();
  }
  while (!part.empty()) {
    auto n = std::min(piece, part.size());
    if (!exchange.send(part.substr(0, n)))
      return;
    part.remove_prefix(n);
    // Small pieces ask for a slow server: the pause between them is the point.
    if (!part.empty() && piece < (1u << 20))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A file that changes on the server: the first `after` requests are
// answered from version `a`, every later one from version `b`, each with its
// own headers (the validators that name it). Range is honoured and If-Range
// ignored, as some servers do.
struct ChangingFile {
  struct Version {
    std::string body;
    std::string headers; // "Name: value\r\n" lines
  };
  Version a;
  Version b;
  std::size_t after = 0;

  void operator()(RecordingServer::Exchange& exchange) const {
    const Version& version = exchange.index < after ? a : b;
    answer_range(exchange, version.body, version.headers);
  }
};

} // namespace tov::test
