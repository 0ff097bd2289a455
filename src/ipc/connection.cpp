#include "ipc/connection.hpp"

#include <cerrno>
#include <optional>
#include <string>

#include <sys/socket.h>
#include <sys/time.h>

#include "base/utf8.hpp"
#include "ipc/answer_words.hpp"
#include "ipc/token.hpp"

namespace tov::ipc {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t k_receive_size = 64 * 1024;

bool set_receive_timeout(int fd, std::chrono::milliseconds wait) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(wait.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((wait.count() % 1000) * 1000);
  return ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
}

bool timed_out(int error) {
  return error == EAGAIN || error == EWOULDBLOCK || error == ETIMEDOUT;
}

// Errors are ignored: the peer may have gone, and nothing else is owed.
void write_answer(int fd, std::string_view text) {
  std::string line(text);
  line.push_back('\n');
  std::size_t sent = 0;
  while (sent < line.size()) {
    ssize_t n = ::send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    sent += static_cast<std::size_t>(n);
  }
}

enum class LineEnd { line, too_large, dropped };

struct ReadLine {
  LineEnd end;
  std::string line;
};

ReadLine read_line(int fd, Clock::time_point start) {
  std::string buffer;
  std::string chunk(k_receive_size, '\0');
  while (true) {
    if (buffer.size() > k_max_line)
      return {LineEnd::too_large, {}};
    if (Clock::now() - start > k_line_time)
      return {LineEnd::dropped, {}};
    ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
    if (n < 0) {
      if (timed_out(errno) || errno == EINTR)
        continue;
      return {LineEnd::dropped, {}};
    }
    if (n == 0)
      return {LineEnd::line, std::move(buffer)};
    std::size_t searched = buffer.size();
    buffer.append(chunk.data(), static_cast<std::size_t>(n));
    if (auto k = buffer.find('\n', searched); k != std::string::npos) {
      if (k > k_max_line)
        return {LineEnd::too_large, {}};
      buffer.resize(k);
      return {LineEnd::line, std::move(buffer)};
    }
  }
}

void answer_too_large(int fd) {
  write_answer(fd, answer::too_large);
  ::shutdown(fd, SHUT_WR);
  set_receive_timeout(fd, k_read_wait);
  // Unread bytes at close would reset the connection and could destroy the
  // answer before the peer reads it.
  auto start = Clock::now();
  std::size_t drained = 0;
  std::string chunk(k_receive_size, '\0');
  while (drained <= k_max_drain && Clock::now() - start <= k_drain_time) {
    ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
    if (n < 0 && (timed_out(errno) || errno == EINTR))
      continue;
    if (n <= 0)
      return;
    drained += static_cast<std::size_t>(n);
  }
}

// A browser pointed at the port sends "GET / HTTP/1.1": never answered.
bool looks_like_http(std::string_view line) {
  auto space = line.rfind(' ');
  std::string_view last = space == std::string_view::npos ? line : line.substr(space + 1);
  return last.size() >= 5 && last.starts_with("HTTP/");
}

void dispatch(int fd, Envelope envelope, const QueueSender& queue, const WakeHook& wake) {
  if (!needs_answer(envelope)) {
    // No reply channel: the application carries an add (or a show, an exit)
    // out without answering, and "ok" only says it was queued.
    if (queue_send(queue, QueuedRequest{std::move(envelope), std::nullopt})) {
      wake();
      write_answer(fd, answer::ok);
    } else {
      write_answer(fd, answer::gone);
    }
    return;
  }
  auto [reply, receiver] = reply_channel();
  // A refused request is dropped here with its reply sender, which ends the
  // wait below at once.
  (void)queue_send(queue, QueuedRequest{std::move(envelope), std::move(reply)});
  wake();
  auto text = receiver.wait_for(k_answer_wait);
  write_answer(fd, text ? std::string_view(*text) : answer::timeout);
}

} // namespace

void serve_connection(int fd, std::string_view token, const QueueSender& queue, const WakeHook& wake) {
  auto start = Clock::now();
  if (!set_receive_timeout(fd, k_read_wait))
    return;
  ReadLine read = read_line(fd, start);
  if (read.end == LineEnd::too_large) {
    answer_too_large(fd);
    return;
  }
  if (read.end == LineEnd::dropped)
    return;
  std::string_view line = read.line;
  if (!utf8::is_valid(line))
    return;
  while (line.ends_with('\r'))
    line.remove_suffix(1);
  if (looks_like_http(line))
    return;
  auto request = read_request_line(line);
  if (!request || !token_matches(request->token, token)) {
    write_answer(fd, answer::denied);
    return;
  }
  dispatch(fd, std::move(request->envelope), queue, wake);
}

} // namespace tov::ipc
