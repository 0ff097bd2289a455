#include "remote/session.hpp"

#include <chrono>
#include <limits>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include "remote/routes.hpp"
#include "remote/service.hpp"

namespace tov::remote {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using namespace std::chrono_literals;

constexpr auto k_handshake_wait = 10s;
constexpr auto k_idle = 60s;
constexpr std::uint32_t k_header_limit = 16384;

} // namespace

asio::awaitable<void> serve_tls(asio::ip::tcp::socket socket, std::shared_ptr<asio::ssl::context> tls,
                                GuardState guard, std::weak_ptr<Remote> remote, asio::ip::tcp::endpoint peer,
                                std::shared_ptr<void> permit) {
  (void)permit; // held by this frame until the connection ends
  beast::ssl_stream<beast::tcp_stream> stream(beast::tcp_stream(std::move(socket)), *tls);
  boost::system::error_code ec;
  beast::get_lowest_layer(stream).expires_after(k_handshake_wait);
  co_await stream.async_handshake(asio::ssl::stream_base::server,
                                  asio::redirect_error(asio::use_awaitable, ec));
  if (ec)
    co_return;
  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(k_header_limit);
    parser.body_limit(
        std::numeric_limits<std::uint64_t>::max()); // each route sets its own before the body is read
    beast::get_lowest_layer(stream).expires_after(k_idle);
    co_await http::async_read_header(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
    if (ec)
      break;
    bool body_read = parser.is_done();
    ReadBody read_body = [&](std::size_t limit) -> asio::awaitable<std::expected<std::string, Response>> {
      // A length announced past the limit is refused before any body byte.
      if (auto length = parser.content_length(); length && *length > limit)
        co_return std::unexpected(body_too_large());
      parser.body_limit(limit);
      boost::system::error_code read_ec;
      beast::get_lowest_layer(stream).expires_after(k_idle);
      co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, read_ec));
      if (read_ec == http::error::body_limit)
        co_return std::unexpected(body_too_large());
      if (read_ec)
        co_return std::unexpected(text_answer(http::status::bad_request,
                                              "Failed to buffer the request body: " + read_ec.message()));
      body_read = true;
      co_return std::move(parser.get().body());
    };
    const auto& head = parser.get().base();
    bool is_head = head.method() == http::verb::head;
    bool keep = parser.get().keep_alive();
    Response response;
    auto service = remote.lock();
    if (!service) {
      response = json_error(http::status::service_unavailable, "stopped");
      keep = false;
    } else if (auto refusal = guard_refusal(guard, service->generation(), head)) {
      response = std::move(*refusal);
    } else {
      auto from = peer.address();
      response = co_await answer_route(*service, head, read_body, from);
      add_security_headers(response);
    }
    service.reset();
    // A body left unread would be taken for the next request.
    if (!body_read)
      keep = false;
    response.keep_alive(keep);
    if (is_head) {
      auto length = response.body().size();
      response.body().clear();
      response.content_length(length);
    }
    beast::get_lowest_layer(stream).expires_after(k_idle);
    http::response_serializer<http::string_body> serializer(response);
    if (is_head)
      serializer.split(true);
    if (is_head)
      co_await http::async_write_header(stream, serializer, asio::redirect_error(asio::use_awaitable, ec));
    else
      co_await http::async_write(stream, serializer, asio::redirect_error(asio::use_awaitable, ec));
    if (ec || !keep)
      break;
  }
  beast::get_lowest_layer(stream).expires_after(k_handshake_wait);
  co_await stream.async_shutdown(asio::redirect_error(asio::use_awaitable, ec));
}

} // namespace tov::remote
