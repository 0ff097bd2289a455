#include "remote/listener.hpp"

#include <chrono>
#include <future>
#include <string>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>

#include "base/text_case.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "remote/hosts.hpp"
#include "remote/session.hpp"

namespace tov::remote {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace std::chrono_literals;

// A client that connects must begin at once: a slot is held meanwhile.
constexpr auto k_first_byte_wait = 5s;
constexpr auto k_head_wait = 5s;
constexpr std::size_t k_head_piece = 1024;
constexpr std::size_t k_head_limit = 8192;
constexpr std::string_view k_bad_request =
    "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// Cancels the socket's waits when the time is up. Lives on the connection's
// strand, as the socket does.
class Deadline {
public:
  Deadline(tcp::socket& socket, std::chrono::steady_clock::duration after) : timer_(socket.get_executor()) {
    timer_.expires_after(after);
    timer_.async_wait([&socket, expired = expired_](boost::system::error_code ec) {
      if (ec)
        return;
      *expired = true;
      boost::system::error_code ignored;
      socket.cancel(ignored);
    });
  }
  ~Deadline() { timer_.cancel(); }
  bool expired() const { return *expired_; }

private:
  asio::steady_timer timer_;
  std::shared_ptr<bool> expired_ = std::make_shared<bool>(false);
};

std::optional<std::string> host_line(std::string_view head) {
  auto text = utf8::sanitized(head);
  std::string_view rest = text;
  while (!rest.empty()) {
    auto end = rest.find('\n');
    auto line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    auto colon = line.find(':');
    if (colon == std::string_view::npos)
      continue;
    auto name = text::trim(line.substr(0, colon));
    if (text::ascii_iequals(name, "host"))
      return std::string(text::trim(line.substr(colon + 1)));
  }
  return std::nullopt;
}

} // namespace

// The answer to a plain-HTTP request on the TLS port.
std::string plain_http_answer(std::string_view head, const std::vector<std::string>& hosts,
                              std::uint16_t port) {
  auto value = host_line(head);
  if (value) {
    auto host = host_without_port(*value);
    if (host_allowed(host, hosts))
      return fmt::format("HTTP/1.1 301 Moved Permanently\r\nLocation: https://{}:{}/\r\nContent-Length: "
                         "0\r\nConnection: close\r\n\r\n",
                         host, port);
  }
  return std::string(k_bad_request);
}

struct Listener::State : std::enable_shared_from_this<Listener::State> {
  tcp::acceptor acceptor;
  std::shared_ptr<asio::ssl::context> tls;
  GuardState guard;
  std::weak_ptr<Remote> remote;
  std::uint16_t port = 0;
  asio::io_context* io = nullptr;

  std::shared_ptr<Slots> slots = Slots::make();

  State(tcp::acceptor a, std::shared_ptr<asio::ssl::context> t, GuardState g, std::weak_ptr<Remote> r)
      : acceptor(std::move(a)), tls(std::move(t)), guard(std::move(g)), remote(std::move(r)) {}

  asio::awaitable<void> accept_loop() {
    auto self = shared_from_this();
    asio::steady_timer pause(acceptor.get_executor());
    for (;;) {
      if (!slots->room()) {
        // Every slot is taken by a connection being answered: the next
        // client waits in the system's backlog.
        pause.expires_after(20ms);
        boost::system::error_code ec;
        co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        if (!acceptor.is_open())
          co_return;
        continue;
      }
      boost::system::error_code ec;
      tcp::socket socket(asio::make_strand(*io));
      co_await acceptor.async_accept(socket, asio::redirect_error(asio::use_awaitable, ec));
      if (ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor || !acceptor.is_open())
        co_return;
      if (ec) {
        pause.expires_after(100ms);
        co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        continue;
      }
      auto peer = socket.remote_endpoint(ec);
      if (ec)
        continue;
      auto executor = socket.get_executor();
      auto permit = slots->take(peer.address(), executor);
      if (!permit)
        continue; // this address holds its share already: the socket closes here
      asio::co_spawn(executor, connection(std::move(socket), peer, std::move(permit)), asio::detached);
    }
  }

  asio::awaitable<void> connection(tcp::socket socket, tcp::endpoint peer,
                                   std::shared_ptr<Slots::Permit> permit) {
    auto self = shared_from_this();
    permit->bind(&socket);
    boost::system::error_code ec;
    socket.set_option(tcp::no_delay(true), ec);
    unsigned char first = 0;
    {
      Deadline deadline(socket, k_first_byte_wait);
      co_await socket.async_wait(tcp::socket::wait_read, asio::redirect_error(asio::use_awaitable, ec));
      if (ec || deadline.expired())
        co_return;
      auto got = socket.receive(asio::buffer(&first, 1), tcp::socket::message_peek, ec);
      if (ec || got == 0) {
        permit->bind(nullptr);
        co_return;
      }
    }
    if (first != 0x16) {
      co_await answer_plain_http(socket, *permit);
      permit->bind(nullptr);
      co_return;
    }
    // The session binds the socket it moves into its stream.
    permit->bind(nullptr);
    co_await serve_tls(std::move(socket), tls, guard, remote, peer, std::move(permit));
  }

  asio::awaitable<void> answer_plain_http(tcp::socket& socket, Slots::Permit& permit) {
    std::string head;
    {
      Deadline deadline(socket, k_head_wait);
      char piece[k_head_piece];
      while (head.find("\r\n\r\n") == std::string::npos && head.size() < k_head_limit) {
        boost::system::error_code ec;
        auto n = co_await socket.async_read_some(asio::buffer(piece),
                                                 asio::redirect_error(asio::use_awaitable, ec));
        if (deadline.expired())
          co_return;
        if (ec || n == 0)
          break;
        head.append(piece, n);
      }
    }
    permit.waiting(false);
    auto answer = plain_http_answer(head, guard.hosts, port);
    boost::system::error_code ec;
    co_await asio::async_write(socket, asio::buffer(answer), asio::redirect_error(asio::use_awaitable, ec));
    socket.shutdown(tcp::socket::shutdown_send, ec);
  }
};

std::shared_ptr<Listener> Listener::start(asio::io_context& io, tcp::acceptor acceptor,
                                          std::shared_ptr<asio::ssl::context> tls, GuardState guard,
                                          std::weak_ptr<Remote> remote) {
  auto state =
      std::make_shared<State>(std::move(acceptor), std::move(tls), std::move(guard), std::move(remote));
  boost::system::error_code ec;
  state->port = state->acceptor.local_endpoint(ec).port();
  state->io = &io;
  auto executor = state->acceptor.get_executor();
  asio::co_spawn(executor, state->accept_loop(), asio::detached);
  return std::shared_ptr<Listener>(new Listener(state));
}

std::future<void> Listener::stop() {
  auto closed = std::make_shared<std::promise<void>>();
  auto future = closed->get_future();
  asio::post(state_->acceptor.get_executor(), [state = state_, closed] {
    boost::system::error_code ec;
    state->acceptor.close(ec);
    closed->set_value();
  });
  return future;
}

} // namespace tov::remote
