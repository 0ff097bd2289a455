#include "ipc/server.hpp"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "i18n/save.hpp"
#include "ipc/datadir.hpp"
#include "ipc/endpoint.hpp"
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

  std::mutex mutex;
  std::condition_variable ended;
  std::size_t open = 0; // connections that hold a connection thread

  // Takes a place among the 8; false when all are taken.
  bool take_place() {
    std::lock_guard lock(mutex);
    if (open >= k_max_connections)
      return false;
    ++open;
    return true;
  }
  void give_place() {
    std::lock_guard lock(mutex);
    --open;
    ended.notify_all();
  }
};

namespace {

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

void connection_thread(platform::UniqueFd socket, std::shared_ptr<ChannelServer::Shared> shared) {
  name_thread("tov-ipc-conn");
  {
    QueueSender queue = shared->queue;
    serve_connection(socket.get(), shared->token, queue, shared->wake);
    socket.reset();
  }
  shared->give_place();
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
  platform::UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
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
  if (auto made = platform::create_private_dirs(data_dir); !made)
    return std::unexpected(ServerError(ServerErrorKind::endpoint, made.error()));
  Endpoint endpoint{port, shared->token, static_cast<std::uint32_t>(::getpid())};
  auto path = *endpoint_path(data_dir);
  if (auto saved = i18n::save_atomic(path, write_endpoint_json(endpoint)); !saved)
    return std::unexpected(ServerError(ServerErrorKind::endpoint, saved.error().message()));

  auto server =
      std::unique_ptr<ChannelServer>(new ChannelServer(std::move(listener), port, std::move(shared)));
  if (!server->stop_)
    return std::unexpected(ServerError(ServerErrorKind::listen, Error::from_errno("eventfd")));
  server->accepter_ = std::thread([s = server.get()] { s->accept_loop(); });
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
  std::unique_lock lock(shared_->mutex);
  shared_->ended.wait(lock, [&] { return shared_->open == 0; });
}

const std::string& ChannelServer::token() const {
  return shared_->token;
}

std::uint64_t ChannelServer::accept_failures() const {
  return shared_->accept_failures.load();
}

void ChannelServer::accept_loop() {
  name_thread("tov-ipc");
  std::chrono::milliseconds backoff{0};
  while (true) {
    pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
    // While backing off only the stop is watched, for the back-off's length.
    int ready = ::poll(backoff.count() ? fds + 1 : fds, backoff.count() ? 1 : 2,
                       backoff.count() ? static_cast<int>(backoff.count()) : -1);
    if (ready < 0 && errno != EINTR)
      return;
    if (fds[1].revents & POLLIN)
      return;
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    platform::UniqueFd socket(
        ::accept4(listener_.get(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC));
    if (!socket) {
      int error = errno;
      if (passing_accept_error(error))
        continue;
      shared_->accept_failures.fetch_add(1);
      backoff = backoff.count() ? std::min(backoff * 2, k_last_backoff) : k_first_backoff;
      continue;
    }
    backoff = std::chrono::milliseconds{0};
    if (!is_loopback_peer(peer))
      continue;
    if (!shared_->take_place())
      continue;
    try {
      std::thread(connection_thread, std::move(socket), shared_).detach();
    } catch (const std::system_error&) {
      shared_->give_place();
    }
  }
}

} // namespace tov::ipc
