#pragma once
// An FTP server on 127.0.0.1 for the transfer endings a real server will not
// show on demand: SIZE refused, the data connection closed part-way through
// the file, a closing reply of the test's choosing, sent after the data or
// before it, a file replaced between sessions. It serves one file to any
// login in passive mode (PASV), records every command line and counts
// control connections. One thread per control connection; the script may
// change between transfers.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/loopback_server.hpp"

namespace tov::test {

struct FtpScript {
  std::string file{};                             // what RETR serves
  bool size = true;                               // SIZE answers 213, else 502
  std::optional<std::string> mdtm{};              // MDTM answers 213 with this stamp, else 502
  bool rest = true;                               // FEAT lists REST STREAM and REST answers 350, else 502
  std::optional<std::size_t> cut_at{};            // the data connection closes at this offset of the file
  std::string closing = "226 Transfer complete."; // the reply that ends a transfer
  bool closing_first = false;                     // that reply goes out before the data
};

class ScriptedFtpServer {
public:
  explicit ScriptedFtpServer(FtpScript script) : script_(std::move(script)) {}

  std::uint16_t port() const { return server_.port(); }
  std::string url(std::string_view path) const { return fmt::format("ftp://127.0.0.1:{}/{}", port(), path); }
  // Transfers started from now on follow this script.
  void set_script(FtpScript script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
  }
  // The file changes on the server: control connections from the
  // `sessions`-th on (0 for the first) follow `later` instead.
  void change_after(std::size_t sessions, FtpScript later) {
    std::lock_guard lock(mutex_);
    later_ = std::pair{sessions, std::move(later)};
  }
  std::vector<std::string> commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
  }
  std::size_t count(std::string_view verb) const {
    auto all = commands();
    return static_cast<std::size_t>(std::count_if(
        all.begin(), all.end(), [&](const std::string& line) { return line.starts_with(verb); }));
  }
  std::size_t connections() const { return server_.connections(); }

private:
  // The data connection of one RETR: the bytes from `offset` to the cut (or
  // the end), with the closing reply on the control connection.
  void transfer(int control, int passive, std::size_t offset, const FtpScript& script) {
    pollfd ready{passive, POLLIN, 0};
    int data = ::poll(&ready, 1, 5000) == 1 ? ::accept4(passive, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    if (data < 0) {
      send_all(control, "425 No data connection.\r\n");
      return;
    }
    server_.track(data);
    const std::size_t end = std::min(script.file.size(), script.cut_at.value_or(script.file.size()));
    std::string_view bytes = offset < end ? std::string_view(script.file).substr(offset, end - offset) : "";
    if (script.closing_first)
      send_all(control, script.closing + "\r\n");
    bool sent = send_all(data, bytes);
    server_.forget(data);
    ::close(data);
    if (!script.closing_first)
      send_all(control, sent ? script.closing + "\r\n" : "426 Connection closed; transfer aborted.\r\n");
  }

  // The script of the `session`-th control connection. Under `mutex_`.
  const FtpScript& script_of(std::size_t session) const {
    return later_ && session >= later_->first ? later_->second : script_;
  }

  void serve(int fd) {
    const std::size_t session = sessions_++;
    send_all(fd, "220 Scripted FTP ready.\r\n");
    std::string pending;
    std::size_t offset = 0;
    int passive = -1;
    char buffer[4096];
    bool open = true;
    while (open) {
      auto end = pending.find("\r\n");
      if (end == std::string::npos) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
          break;
        pending.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 2);
      FtpScript script;
      {
        std::lock_guard lock(mutex_);
        commands_.push_back(line);
        script = script_of(session);
      }
      std::string verb = line.substr(0, line.find(' '));
      std::string argument = line.size() > verb.size() ? line.substr(verb.size() + 1) : "";
      if (verb == "USER") {
        send_all(fd, "331 Password, please.\r\n");
      } else if (verb == "PASS") {
        send_all(fd, "230 Logged in.\r\n");
      } else if (verb == "TYPE") {
        send_all(fd, "200 Binary.\r\n");
      } else if (verb == "FEAT") {
        send_all(fd, fmt::format("211-Features:\r\n{}{}211 End\r\n", script.size ? " SIZE\r\n" : "",
                                 script.rest ? " REST STREAM\r\n" : ""));
      } else if (verb == "SIZE" && script.size) {
        send_all(fd, fmt::format("213 {}\r\n", script.file.size()));
      } else if (verb == "MDTM" && script.mdtm) {
        send_all(fd, fmt::format("213 {}\r\n", *script.mdtm));
      } else if (verb == "REST" && script.rest) {
        offset = std::stoul(argument);
        send_all(fd, "350 Restarting.\r\n");
      } else if (verb == "PASV") {
        if (passive >= 0)
          ::close(passive);
        std::uint16_t port = 0;
        passive = listen_on_loopback(port);
        send_all(fd, fmt::format("227 Entering Passive Mode (127,0,0,1,{},{}).\r\n", port >> 8, port & 0xFF));
      } else if (verb == "RETR") {
        if (passive < 0) {
          send_all(fd, "425 Use PASV first.\r\n");
          continue;
        }
        send_all(fd, "150 Opening data connection.\r\n");
        transfer(fd, passive, std::exchange(offset, 0), script);
        ::close(std::exchange(passive, -1));
      } else if (verb == "QUIT") {
        send_all(fd, "221 Bye.\r\n");
        open = false;
      } else {
        send_all(fd, "502 Not implemented.\r\n");
      }
    }
    if (passive >= 0)
      ::close(passive);
  }

  mutable std::mutex mutex_;
  FtpScript script_;
  std::optional<std::pair<std::size_t, FtpScript>> later_;
  std::atomic<std::size_t> sessions_{0};
  std::vector<std::string> commands_;
  LoopbackServer server_{[this](int fd) { serve(fd); }}; // last: its threads end first
};

} // namespace tov::test
