/*
 * Sends one request to the running program over a loopback connection and turns whatever happens
 * into an answer text or a ChannelError. Each attempt reads the endpoint file, checks who holds
 * the port, connects, writes one line and reads one line back; that order keeps the token from
 * going out before the owner is known. A loop around the attempt repeats it while the answer is
 * "busy". On top of that, hand_over reduces the answer to success or refusal, and request_text to
 * a plain string.
 */
#include "ipc/client.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "ipc/answer_words.hpp"
#include "ipc/connection.hpp"
#include "ipc/datadir.hpp"
#include "ipc/endpoint.hpp"
#include "ipc/error_answer.hpp"
#include "ipc/port_owner.hpp"
#include "platform/unique_fd.hpp"

namespace tov::ipc {
namespace {

// Bounds a single poll; a signal that interrupts the poll starts the full wait again.
constexpr int k_connect_ms = 500;
// Longer than the server's own wait for the program's answer: when the program
// does not answer, the server's "timeout" arrives instead of the client
// giving up first with a bare receive error.
constexpr std::chrono::milliseconds k_answer_read_wait =
    std::max(k_answer_wait, k_answer_taken_wait) + std::chrono::milliseconds(1000);
constexpr std::size_t k_read_size = 64 * 1024;
constexpr std::chrono::milliseconds k_busy_retry_for{2000};
constexpr std::chrono::milliseconds k_busy_first_pause{20};
constexpr std::chrono::milliseconds k_busy_last_pause{200};

ChannelError not_running(std::string detail) {
  return ChannelError(ChannelErrorKind::not_running, std::move(detail));
}
ChannelError refused(std::string detail) {
  return ChannelError(ChannelErrorKind::refused, std::move(detail));
}
ChannelError from_errno(ChannelErrorKind kind, std::string_view call) {
  return ChannelError(kind, Error::from_errno(call));
}

// Every failure here, including a file that does not parse, counts as not_running: without a
// usable endpoint there is nobody to ask.
std::expected<Endpoint, ChannelError> read_endpoint(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return std::unexpected(from_errno(ChannelErrorKind::not_running, "open"));
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad())
    return std::unexpected(from_errno(ChannelErrorKind::not_running, "read"));
  auto endpoint = read_endpoint_json(text.str());
  if (!endpoint)
    return std::unexpected(not_running(endpoint.error()));
  return std::move(*endpoint);
}

// The socket starts non-blocking so that poll can limit the wait for the connection, which a plain
// blocking connect would leave to the system.
std::expected<platform::UniqueFd, ChannelError> connect_loopback(std::uint16_t port) {
  platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd)
    return std::unexpected(from_errno(ChannelErrorKind::not_running, "socket"));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS)
      return std::unexpected(from_errno(ChannelErrorKind::not_running, "connect"));
    pollfd wait{fd.get(), POLLOUT, 0};
    int ready;
    do
      ready = ::poll(&wait, 1, k_connect_ms);
    while (ready < 0 && errno == EINTR);
    if (ready == 0)
      return std::unexpected(not_running("connection timed out"));
    // A socket also becomes ready when connecting failed, so readiness alone proves nothing;
    // SO_ERROR holds the actual outcome, with 0 meaning connected.
    int error = 0;
    socklen_t length = sizeof error;
    if (ready < 0 || ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
      return std::unexpected(from_errno(ChannelErrorKind::not_running, "connect"));
    if (error != 0)
      return std::unexpected(
          ChannelError(ChannelErrorKind::not_running, Error::from_errno(error, "connect")));
  }
  // Back to blocking mode, since write_all and read_answer do not treat EAGAIN as a reason to
  // wait: on a non-blocking socket the first recv before the answer arrives would end as refused.
  int flags = ::fcntl(fd.get(), F_GETFL);
  ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

std::expected<void, ChannelError> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part of the bytes, so the loop drops what was sent and goes on with the
    // rest. MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that could
    // end the process.
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return std::unexpected(from_errno(ChannelErrorKind::refused, "send"));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<std::string, ChannelError> read_answer(int fd) {
  // Received straight into the answer, which grows as it must: a list of
  // 100,000 downloads is tens of MB.
  std::string answer;
  // The string's size is the buffer and this is the part holding received bytes. The first pass
  // makes room for 64 KB; once less than 64 KB is free the size doubles, so a long answer is not
  // copied again at every read.
  std::size_t filled = 0;
  while (true) {
    if (answer.size() - filled < k_read_size)
      answer.resize(std::max(2 * answer.size(), filled + k_read_size));
    ssize_t n = ::recv(fd, answer.data() + filled, answer.size() - filled, 0);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return std::unexpected(from_errno(ChannelErrorKind::refused, "recv"));
    // The peer closed without a line feed: what came so far is the answer, possibly an empty one.
    if (n == 0)
      break;
    const std::string_view got(answer.data() + filled, static_cast<std::size_t>(n));
    filled += static_cast<std::size_t>(n);
    if (auto end = got.find('\n'); end != std::string_view::npos) {
      // Cuts off whatever follows the line feed but keeps the line feed itself: with 10 bytes
      // received and the line feed at index 4, 10 - 4 - 1 = 5 bytes are taken back and 5 remain.
      filled -= got.size() - end - 1;
      break;
    }
  }
  answer.resize(filled);
  if (utf8::is_valid(answer))
    return answer;
  return utf8::sanitized(answer);
}

} // namespace

std::string_view sentence(ChannelErrorKind kind) {
  switch (kind) {
  case ChannelErrorKind::not_running:
    return "not running";
  case ChannelErrorKind::refused:
    return "refused";
  case ChannelErrorKind::busy:
    return "busy";
  }
  // Reached only by a value outside the enumerators.
  return "refused";
}

namespace {

std::expected<std::string, ChannelError>
exchange_once(const std::optional<std::filesystem::path>& endpoint_file, const Envelope& envelope) {
  if (!endpoint_file)
    return std::unexpected(not_running("no data dir"));
  // Read again on every attempt, so a program that restarts on another port during the busy
  // retries is found.
  Endpoint endpoint = TRY(read_endpoint(*endpoint_file));
  // A stale file's port may belong to another program by now; it must not
  // see the token, the cookies or a post body.
  // Nor does another user's program: it is running, and is told so.
  switch (port_owner(endpoint.port, endpoint.pid)) {
  case PortOwner::this_user:
    break;
  case PortOwner::other_user:
    return std::unexpected(refused(fmt::format(
        "Tolvane runs as another user (process {}) and takes requests from that user only", endpoint.pid)));
  case PortOwner::none:
    return std::unexpected(
        not_running(fmt::format("port {} is not held by process {}", endpoint.port, endpoint.pid)));
  }
  platform::UniqueFd socket = TRY(connect_loopback(endpoint.port));
  // Whole seconds suffice, as 31000 ms gives 31. The limit applies to each recv and not to the
  // answer as a whole; when it runs out, recv fails and read_answer reports refused.
  timeval tv{};
  tv.tv_sec = k_answer_read_wait.count() / 1000;
  (void)::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  auto line = write_request_line(endpoint.token, envelope);
  if (!line)
    return std::unexpected(refused(line.error()));
  TRY(write_all(socket.get(), *line));
  return read_answer(socket.get());
}

} // namespace

std::expected<std::string, ChannelError>
send_request(const std::optional<std::filesystem::path>& endpoint_file, const Envelope& envelope) {
  const auto start = std::chrono::steady_clock::now();
  auto pause = k_busy_first_pause;
  while (true) {
    auto answer = exchange_once(endpoint_file, envelope);
    // Errors go straight back to the caller; only "busy" is retried. Sending the request again
    // cannot carry it out twice, because that answer means nothing was read or done.
    if (!answer || text::trim_ascii(*answer) != answer::busy)
      return answer;
    if (std::chrono::steady_clock::now() - start >= k_busy_retry_for)
      return std::unexpected(ChannelError(ChannelErrorKind::busy,
                                          "the program is serving too many requests at once; try again"));
    // The pauses run 20, 40, 80, 160 and then 200 ms. The time is checked before the pause, so one
    // last attempt may begin shortly after the 2 s are over.
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, k_busy_last_pause);
  }
}

std::expected<std::string, ChannelError> send_request(const Envelope& envelope) {
  return send_request(endpoint_path(), envelope);
}

// "pending" counts as success because the request is already queued; reporting it as refused could
// lead a caller to send it a second time.
std::expected<void, ChannelError> hand_over(const Envelope& envelope) {
  std::string text = TRY(send_request(envelope));
  std::string_view word = text::trim_ascii(text);
  if (word == answer::ok || word == answer::pending)
    return {};
  if (text.empty())
    return std::unexpected(refused("no answer"));
  // An answer that parses as an error object is reduced to its sentence. Anything else, such as
  // "denied", is passed on as received, line feed included.
  if (auto error = json::read<ErrorAnswer>(word))
    return std::unexpected(refused(std::move(error->error)));
  return std::unexpected(refused(std::move(text)));
}

// The caller cannot tell an answer from an error by the result, so this suits text that is shown
// rather than acted on.
std::string request_text(const Envelope& envelope) {
  auto text = send_request(envelope);
  return text ? std::move(*text) : text.error().message();
}

} // namespace tov::ipc
