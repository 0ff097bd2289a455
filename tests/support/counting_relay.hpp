#pragma once
// A TCP relay on 127.0.0.1 in front of another local server: every
// connection it accepts is counted and its bytes passed on both ways
// unchanged, so that a test can count the connections a client makes to a
// real peer (nginx with TLS) that does not log them itself.
//
// It can also cut: the server's bytes go on in pieces, counted over all its
// connections, and the connection that carries the chosen piece is reset
// right after it, so that a test fails the client's k-th read of a real
// peer. In front of an FTP server, the passive replies name relays of the
// data ports instead, so that data connections are counted and cut too.

#include <atomic>
#include <charconv>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/loopback_server.hpp"

namespace tov::test {

struct RelayOptions {
  // The longest piece of the server's bytes passed on at once.
  std::size_t piece = 16384;
  // The piece (from 1, over all connections) after which its connection is
  // reset; 0: none is.
  std::size_t cut_after = 0;
  // Every later piece's connection is reset too, before the piece is
  // passed on, until heal().
  bool cut_for_good = false;
  // The cut closes the connection in order instead of resetting it.
  bool orderly = false;
  // The upstream is an FTP server: its passive replies are rewritten.
  bool ftp = false;
};

class CountingRelay {
public:
  explicit CountingRelay(std::uint16_t upstream, RelayOptions options = {})
      : upstream_(upstream), options_(options) {}

  std::uint16_t port() const { return server_.port(); }
  std::size_t connections() const { return server_.connections(); }
  // Pieces passed from the server to the client so far.
  std::size_t pieces() const { return pieces_.load(); }
  // No connection is cut from now on.
  void heal() { healed_ = true; }

private:
  void relay(LoopbackServer& server, int client, std::uint16_t port, bool control) {
    int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    server.track(upstream);
    if (::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
      pump(client, upstream, control);
    server.forget(upstream);
    ::close(upstream);
  }

  // Passes bytes both ways until either side closes or the cut comes.
  void pump(int client, int upstream, bool control) {
    std::vector<char> buffer(options_.piece);
    std::string lines; // an FTP control connection's reply text not yet passed
    for (bool open = true; open;) {
      pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
      if (::poll(fds, 2, -1) <= 0)
        break;
      for (int i = 0; i < 2 && open; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
          continue;
        ssize_t n = ::recv(fds[i].fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) {
          open = false;
          break;
        }
        std::string_view bytes(buffer.data(), static_cast<std::size_t>(n));
        if (fds[i].fd == client) {
          open = send_all(upstream, bytes);
          continue;
        }
        const std::size_t piece = ++pieces_;
        if (!cuts_before(piece)) {
          if (control) {
            lines.append(bytes);
            open = send_all(client, whole_lines(lines));
          } else {
            open = send_all(client, bytes);
          }
          if (!open || !cuts_after(piece))
            continue;
        }
        if (!options_.orderly)
          reset(client);
        open = false;
      }
    }
  }

  // Ends the connection with a reset alone: the orderly close that follows
  // `serve` would tell the client first that the bytes ended there, which
  // over FTP, where a file of unknown size ends with its data connection,
  // cannot be told from the true end.
  static void reset(int fd) {
    linger abort_at_close{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_at_close, sizeof abort_at_close);
    // The last hold of the connection goes now, and the server's own
    // shutdown and close later meet a blank socket in its place.
    int blank = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::dup3(blank, fd, O_CLOEXEC);
    ::close(blank);
  }

  bool cuts_after(std::size_t piece) const { return !healed_ && piece == options_.cut_after; }
  bool cuts_before(std::size_t piece) const {
    return !healed_ && options_.cut_for_good && options_.cut_after != 0 && piece > options_.cut_after;
  }

  // The complete lines of an FTP control connection's `text` (taken out of
  // it), passive replies naming a data relay.
  std::string whole_lines(std::string& text) {
    std::string out;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n')) {
      out += passive_through_relay(text.substr(0, end + 1));
      text.erase(0, end + 1);
    }
    return out;
  }

  // "227 ... (h1,h2,h3,h4,p1,p2)" and "229 ... (|||port|)" name a new relay
  // of that data port; other lines stay as they are.
  std::string passive_through_relay(std::string line) {
    const bool pasv = line.starts_with("227 ");
    if (!pasv && !line.starts_with("229 "))
      return line;
    const std::size_t open = line.find('('), close = line.find(')', open);
    if (open == std::string::npos || close == std::string::npos)
      return line;
    std::string inside = line.substr(open + 1, close - open - 1);
    std::uint16_t port = 0;
    if (pasv) {
      const std::size_t last = inside.rfind(','), before = inside.rfind(',', last - 1);
      unsigned high = 0, low = 0;
      std::from_chars(inside.data() + before + 1, inside.data() + last, high);
      std::from_chars(inside.data() + last + 1, inside.data() + inside.size(), low);
      port = static_cast<std::uint16_t>(high * 256 + low);
    } else {
      std::from_chars(inside.data() + 3, inside.data() + inside.size() - 1, port);
    }
    const std::uint16_t relayed = data_relay(port);
    const std::string named =
        pasv ? "127,0,0,1," + std::to_string(relayed / 256) + "," + std::to_string(relayed % 256)
             : "|||" + std::to_string(relayed) + "|";
    return line.substr(0, open + 1) + named + line.substr(close);
  }

  std::uint16_t data_relay(std::uint16_t port) {
    // Set before the reply that names the relay goes out, so before any
    // connection to it.
    auto made = std::make_shared<std::atomic<LoopbackServer*>>(nullptr);
    auto server = std::make_unique<LoopbackServer>(
        [this, made, port](int fd) { relay(*made->load(), fd, port, false); });
    made->store(server.get());
    const std::uint16_t relayed = server->port();
    std::lock_guard lock(mutex_);
    data_servers_.push_back(std::move(server));
    return relayed;
  }

  std::uint16_t upstream_;
  RelayOptions options_;
  std::atomic<std::size_t> pieces_{0};
  std::atomic<bool> healed_{false};
  std::mutex mutex_;
  // Their connections end after the control connections that made them.
  std::vector<std::unique_ptr<LoopbackServer>> data_servers_;
  // Last: its threads end first.
  LoopbackServer server_{[this](int fd) { relay(server_, fd, upstream_, options_.ftp); }};
};

} // namespace tov::test
