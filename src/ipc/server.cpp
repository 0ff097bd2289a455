#include "ipc/server.hpp"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include <fcntl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/thread.hpp"
#include "i18n/save.hpp"
#include "ipc/answer_words.hpp"
#include "ipc/datadir.hpp"
#include "ipc/endpoint.hpp"
#include "ipc/line_reader.hpp"
#include "ipc/token.hpp"
#include "platform/dirs.hpp"

namespace tov::ipc {

std::string_view sentence(ServerErrorKind kind) {
  switch (kind) {
  case ServerErrorKind::listen:
    return "cannot listen on the loopback address";
  case ServerErrorKind::endpoint:
    return "cannot write the channel's endpoint file";
  }
  return "channel server error";
}

// What the accept thread shares with every connection thread.
struct ChannelServer::Shared {
  std::string token;
  QueueSender queue{nullptr};
  WakeHook wake;
  std::atomic<std::uint64_t> accept_failures{0};

  std::atomic<std::uint64_t> busy_answers{0};
  std::atomic<bool> stopping{false};

  std::mutex mutex;
  std::condition_variable ended;
  std::vector<int> served; // sockets that hold a connection thread

  // Takes a place among the k_max_connections; false when all are taken.
  bool take_place(int fd) {
    std::lock_guard lock(mutex);
    if (served.size() >= k_max_connections)
      return false;
    served.push_back(fd);
    return true;
  }
  // Closed under the lock: a stop that shuts the served sockets down never
  // reaches a number the system has given to another file meanwhile.
  void give_place(platform::UniqueFd socket) {
    std::lock_guard lock(mutex);
    std::erase(served, socket.get());
    socket.reset();
    ended.notify_all();
  }
  void shut_down_served() {
    stopping.store(true);
    std::lock_guard lock(mutex);
    for (int fd : served)
      ::shutdown(fd, SHUT_RDWR);
  }
};

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds k_first_backoff{5};
constexpr std::chrono::milliseconds k_last_backoff{500};

// Errors of one connection that the next accept does not repeat.
bool passing_accept_error(int error) {
  return error == EINTR || error == EAGAIN || error == EWOULDBLOCK || error == ECONNABORTED ||
         error == EPROTO;
}

void name_thread(const char* name) {
  ::pthread_setname_np(::pthread_self(), name);
}

} // namespace

// A connection the accept thread holds until its peer shows the token.
struct ChannelServer::Pending {
  platform::UniqueFd socket;
  Clock::time_point since;
  LineReader reader;
  // Answered and ended on our side: what the peer still sends is read and
  // dropped for a while, so that it reads the answer rather than a reset.
  bool draining = false;
  Clock::time_point drain_since;
  std::size_t drained = 0;
};

namespace {

using Pending = ChannelServer::Pending;

Clock::time_point deadline(const Pending& pending) {
  return pending.draining ? pending.drain_since + k_drain_time : pending.since + k_line_time;
}

void connection_thread(int fd, LineReader reader, Clock::time_point since,
                       std::shared_ptr<ChannelServer::Shared> shared) {
  platform::UniqueFd socket(fd);
  {
    QueueSender queue = shared->queue;
    int flags = ::fcntl(socket.get(), F_GETFL);
    if (flags >= 0 && ::fcntl(socket.get(), F_SETFL, flags & ~O_NONBLOCK) == 0)
      serve_connection(Served{socket.get(), std::move(reader), since, shared->token, &queue, &shared->wake,
                              &shared->stopping});
  }
  shared->give_place(std::move(socket));
}

// Ends our side after a one-word answer; the socket drains from now on.
void answer_and_drain(Pending& pending, std::string_view word) {
  std::string line(word);
  line.push_back('\n');
  // A fresh socket's send buffer takes a word at once.
  (void)!::send(pending.socket.get(), line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::shutdown(pending.socket.get(), SHUT_WR);
  pending.draining = true;
  pending.drain_since = Clock::now();
}

} // namespace

bool is_loopback_peer(const sockaddr_storage& peer) {
  if (peer.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(peer);
    return (ntohl(v4.sin_addr.s_addr) >> 24) == 127;
  }
  if (peer.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(peer);
    return std::memcmp(&v6.sin6_addr, &in6addr_loopback, sizeof(in6_addr)) == 0;
  }
  return false;
}

std::expected<std::unique_ptr<ChannelServer>, ServerError>
ChannelServer::start(const std::filesystem::path& data_dir, QueueSender queue, WakeHook wake) {
  platform::UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!listener)
    return std::unexpected(ServerError(ServerErrorKind::listen, Error::from_errno("socket")));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return std::unexpected(ServerError(ServerErrorKind::listen, Error::from_errno("bind")));
  if (::listen(listener.get(), SOMAXCONN) != 0)
    return std::unexpected(ServerError(ServerErrorKind::listen, Error::from_errno("listen")));
  socklen_t length = sizeof address;
  if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return std::unexpected(ServerError(ServerErrorKind::listen, Error::from_errno("getsockname")));
  std::uint16_t port = ntohs(address.sin_port);

  auto shared = std::make_shared<Shared>();
  shared->token = new_token();
  shared->queue = std::move(queue);
  shared->wake = std::move(wake);
  // The file holds the token: 0600 (save_atomic) in a folder only we can enter.
  if (auto made = make_private_data_dir(data_dir); !made)
    return std::unexpected(ServerError(ServerErrorKind::endpoint, made.error()));
  Endpoint endpoint{port, shared->token, static_cast<std::uint32_t>(::getpid())};
  auto path = *endpoint_path(data_dir);
  if (auto saved = i18n::save_atomic(path, write_endpoint_json(endpoint)); !saved)
    return std::unexpected(ServerError(ServerErrorKind::endpoint, saved.error().message()));

  auto server =
      std::unique_ptr<ChannelServer>(new ChannelServer(std::move(listener), port, std::move(shared)));
  if (!server->stop_)
    return std::unexpected(ServerError(ServerErrorKind::listen, Error::from_errno("eventfd")));
  // Named by the loop itself, as each connection's thread is.
  auto accepter = tov::start_thread({}, [s = server.get()] { s->accept_loop(); });
  if (!accepter) {
    std::error_code ignored; // the file names a port nobody answers on
    std::filesystem::remove(path, ignored);
    return std::unexpected(ServerError(ServerErrorKind::listen, accepter.error()));
  }
  server->accepter_ = std::move(*accepter);
  return server;
}

ChannelServer::ChannelServer(platform::UniqueFd listener, std::uint16_t port, std::shared_ptr<Shared> shared)
    : listener_(std::move(listener)), stop_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), port_(port),
      shared_(std::move(shared)) {}

ChannelServer::~ChannelServer() {
  if (accepter_.joinable()) {
    std::uint64_t one = 1;
    (void)!::write(stop_.get(), &one, sizeof one);
    accepter_.join();
  }
  shared_->shut_down_served();
  std::unique_lock lock(shared_->mutex);
  shared_->ended.wait(lock, [&] { return shared_->served.empty(); });
}

const std::string& ChannelServer::token() const {
  return shared_->token;
}

std::uint64_t ChannelServer::accept_failures() const {
  return shared_->accept_failures.load();
}

std::uint64_t ChannelServer::busy_answers() const {
  return shared_->busy_answers.load();
}

// One step of a connection that has not shown the token: reads what has
// come and decides. False when the connection is done with.
bool ChannelServer::advance(Pending& pending) {
  char chunk[k_pending_bytes];
  while (true) {
    ssize_t n = ::recv(pending.socket.get(), chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      break;
    if (n < 0 || (n == 0 && pending.draining))
      return false;
    if (pending.draining) {
      pending.drained += static_cast<std::size_t>(n);
      if (pending.drained > k_max_drain)
        return false;
      continue;
    }
    if (n == 0) {
      pending.reader.end();
      break;
    }
    if (pending.reader.feed(std::string_view(chunk, static_cast<std::size_t>(n))) !=
            LineReader::State::more ||
        pending.reader.bytes().size() > k_pending_bytes)
      break;
  }
  if (pending.draining)
    return true;
  const std::string& head = pending.reader.bytes();
  auto start = token_start(head, shared_->token);
  if (start == TokenStart::matches)
    return promote(pending);
  switch (pending.reader.state()) {
  case LineReader::State::more:
    // NOTE: a connection that has not shown the token holds no more than
    // this, white space before it included.
    if (head.size() > k_pending_bytes)
      answer_and_drain(pending, answer::denied);
    return true;
  case LineReader::State::too_large:
    answer_and_drain(pending, answer::denied);
    return true;
  case LineReader::State::line:
    break;
  }
  auto screened = screen_line(head, shared_->token);
  if (screened.verdict == Verdict::silent)
    return false;
  if (screened.verdict == Verdict::denied) {
    answer_and_drain(pending, answer::denied);
    return true;
  }
  return promote(pending);
}

bool ChannelServer::promote(Pending& pending) {
  if (!shared_->take_place(pending.socket.get())) {
    shared_->busy_answers.fetch_add(1);
    answer_and_drain(pending, answer::busy);
    return true;
  }
  // Handed over as a bare number: only a thread that runs owns it.
  int fd = pending.socket.release();
  auto served = tov::start_thread(
      {.name = "tov-ipc-conn", .stack_bytes = tov::k_worker_stack},
      [fd, reader = std::move(pending.reader), since = pending.since, shared = shared_]() mutable {
        connection_thread(fd, std::move(reader), since, std::move(shared));
      });
  if (served)
    served->detach();
  else
    shared_->give_place(platform::UniqueFd(fd));
  return false;
}

void ChannelServer::accept_one(std::vector<Pending>& pending) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  platform::UniqueFd socket(
      ::accept4(listener_.get(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC | SOCK_NONBLOCK));
  if (!socket) {
    int error = errno;
    if (passing_accept_error(error))
      return;
    shared_->accept_failures.fetch_add(1);
    backoff_ = backoff_.count() ? std::min(backoff_ * 2, k_last_backoff) : k_first_backoff;
    accept_again_ = Clock::now() + backoff_;
    return;
  }
  backoff_ = std::chrono::milliseconds{0};
  if (!is_loopback_peer(peer))
    return;
  if (pending.size() >= k_max_pending)
    pending.erase(std::ranges::min_element(pending, {}, &Pending::since));
  pending.push_back(Pending{std::move(socket), Clock::now(), LineReader{}, false, {}, 0});
  if (!advance(pending.back()))
    pending.pop_back();
}

void ChannelServer::accept_loop() {
  name_thread("tov-ipc");
  std::vector<Pending> pending;
  std::vector<pollfd> fds;
  while (true) {
    auto now = Clock::now();
    std::erase_if(pending, [&](const Pending& p) { return deadline(p) <= now; });
    // While backing off only the stop and the connections held are watched.
    bool listening = now >= accept_again_;
    fds.clear();
    fds.push_back({stop_.get(), POLLIN, 0});
    fds.push_back({listening ? listener_.get() : -1, POLLIN, 0});
    auto wake_at = listening ? Clock::time_point::max() : accept_again_;
    for (const auto& p : pending) {
      fds.push_back({p.socket.get(), POLLIN, 0});
      wake_at = std::min(wake_at, deadline(p));
    }
    int wait = -1;
    if (wake_at != Clock::time_point::max())
      wait = static_cast<int>(
          std::chrono::ceil<std::chrono::milliseconds>(std::max(wake_at - now, Clock::duration::zero()))
              .count());
    int ready = ::poll(fds.data(), fds.size(), wait);
    if (ready < 0 && errno != EINTR)
      return;
    if (fds[0].revents & POLLIN)
      return;
    if (ready <= 0)
      continue;
    // Indices of `fds` past the first two follow `pending` as it was.
    std::vector<Pending> kept;
    kept.reserve(pending.size() + 1);
    for (std::size_t i = 0; i < pending.size(); ++i)
      if (fds[i + 2].revents == 0 || advance(pending[i]))
        kept.push_back(std::move(pending[i]));
    pending.swap(kept);
    if (fds[1].revents & POLLIN)
      accept_one(pending);
  }
}

} // namespace tov::ipc
