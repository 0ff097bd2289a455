#include "ipc/connection.hpp"

#include <cerrno>
#include <optional>
#include <string>

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>

#include "ipc/answer_words.hpp"

namespace tov::ipc {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t k_receive_size = 64 * 1024;

timeval as_timeval(std::chrono::milliseconds wait) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(wait.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((wait.count() % 1000) * 1000);
  return tv;
}

bool set_timeouts(int fd) {
  timeval tv = as_timeval(k_read_wait);
  return ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0 &&
         ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

bool timed_out(int error) {
  return error == EAGAIN || error == EWOULDBLOCK || error == ETIMEDOUT;
}

bool stopping(const Served& served) {
  return served.stopping && served.stopping->load();
}

LineReader::State read_line(Served& served) {
  std::string chunk(k_receive_size, '\0');
  while (served.reader.state() == LineReader::State::more) {
    if (Clock::now() - served.since > k_line_time || stopping(served))
      return LineReader::State::more;
    ssize_t n = ::recv(served.fd, chunk.data(), chunk.size(), 0);
    if (n < 0) {
      if (timed_out(errno) || errno == EINTR)
        continue;
      return LineReader::State::more;
    }
    // A shut-down socket reads as the peer's end: never taken for a line.
    if (stopping(served))
      return LineReader::State::more;
    if (n == 0)
      return served.reader.end();
    served.reader.feed(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
  }
  return served.reader.state();
}

} // namespace

bool write_answer(int fd, std::string_view text) {
  // The text and its line end as they are: a long answer is not copied.
  const std::string_view end = "\n";
  auto start = Clock::now();
  std::size_t sent = 0;
  const std::size_t total = text.size() + end.size();
  while (sent < total) {
    if (Clock::now() - start > k_write_time)
      return false;
    iovec parts[2];
    int count = 0;
    if (sent < text.size())
      parts[count++] = {const_cast<char*>(text.data() + sent), text.size() - sent};
    const std::size_t end_sent = sent > text.size() ? sent - text.size() : 0;
    parts[count++] = {const_cast<char*>(end.data() + end_sent), end.size() - end_sent};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = static_cast<std::size_t>(count);
    ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || timed_out(errno)))
      continue;
    if (n <= 0)
      return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

namespace {

void drain_after_answer(int fd, std::chrono::milliseconds bound) {
  // Unread bytes at close would reset the connection and could destroy the
  // answer before the peer reads it.
  ::shutdown(fd, SHUT_WR);
  auto start = Clock::now();
  std::size_t drained = 0;
  std::string chunk(k_receive_size, '\0');
  while (drained <= k_max_drain && Clock::now() - start <= bound) {
    ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
    if (n < 0 && (timed_out(errno) || errno == EINTR))
      continue;
    if (n <= 0)
      return;
    drained += static_cast<std::size_t>(n);
  }
}

void dispatch(int fd, Envelope envelope, const QueueSender& queue, const WakeHook& wake) {
  // Every request waits for the application's word, so that an add it
  // refuses is not reported as done.
  bool question = needs_answer(envelope);
  auto [reply, receiver] = reply_channel();
  if (!queue_send(queue, QueuedRequest{std::move(envelope), std::move(reply)})) {
    write_answer(fd, question ? answer::timeout : answer::gone);
    return;
  }
  wake();
  auto start = Clock::now();
  auto text = receiver.wait_for(k_answer_wait, k_answer_taken_wait);
  if (text)
    write_answer(fd, *text);
  else if (question)
    write_answer(fd, answer::timeout);
  else
    // Unanswered in time the request is still queued; dropped unanswered it
    // was not carried out (the application has gone).
    write_answer(fd, Clock::now() - start >= k_answer_wait ? answer::pending : answer::gone);
}

} // namespace

void serve_connection(Served served) {
  if (!set_timeouts(served.fd))
    return;
  auto state = read_line(served);
  if (state == LineReader::State::too_large) {
    write_answer(served.fd, answer::too_large);
    drain_after_answer(served.fd, k_drain_time);
    return;
  }
  if (state != LineReader::State::line)
    return;
  auto screened = screen_line(served.reader.bytes(), served.token);
  if (screened.verdict == Verdict::silent)
    return;
  if (screened.verdict == Verdict::denied) {
    write_answer(served.fd, answer::denied);
    return;
  }
  dispatch(served.fd, std::move(*screened.envelope), *served.queue, *served.wake);
}

} // namespace tov::ipc
