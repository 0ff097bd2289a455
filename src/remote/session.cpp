/*
 * Carries one client connection from the TLS handshake to the TLS shutdown. serve_tls reads a
 * request head, checks it with the guard, and gives answer_route a callback that reads the body
 * only if the route asks for it. The permit is told around each read of a request when the
 * connection waits for its client, which is when a newcomer may take its slot. The service is
 * locked afresh for each request, so an idle connection does not keep it alive. A failed read or
 * write, an unread body or a client that wants no more ends the loop.
 */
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

// The handshake and the first request head each within a few seconds: a
// slot is held meanwhile. Later heads may wait the idle time.
constexpr auto k_handshake_wait = 5s;
constexpr auto k_first_head_wait = 5s;
constexpr auto k_idle = 60s;
// A longer head makes the parser fail with header_limit, which head_refusal turns into the 431
// answer.
constexpr std::uint32_t k_header_limit = 16384;

// The answer to a head the parser refused, before the connection closes;
// none when the client went away or was too slow, which no answer reaches.
std::optional<Response> head_refusal(const boost::system::error_code& ec) {
  // bad_target serves only to name the HTTP parser's error category. Timeouts, TLS errors and
  // socket errors belong to other categories and so get no answer; end_of_stream and
  // partial_message are in the category but mean that the client has closed.
  if (ec.category() != http::make_error_code(http::error::bad_target).category() ||
      ec == http::error::end_of_stream || ec == http::error::partial_message)
    return std::nullopt;
  if (ec == http::error::header_limit)
    return json_error(http::status::request_header_fields_too_large, "head-too-large");
  return json_error(http::status::bad_request, "bad-head");
}

// Keeps the connection's permit pointed at the stream's socket while the
// stream lives.
struct Bound {
  Slots::Permit& permit;
  Bound(Slots::Permit& p, asio::ip::tcp::socket& socket) : permit(p) { permit.bind(&socket); }
  ~Bound() { permit.bind(nullptr); }
};

} // namespace

// The parameters are taken by value so that the coroutine's frame owns them across every
// suspension.
asio::awaitable<void> serve_tls(asio::ip::tcp::socket socket, std::shared_ptr<asio::ssl::context> tls,
                                GuardState guard, std::weak_ptr<Remote> remote, asio::ip::tcp::endpoint peer,
                                std::shared_ptr<Slots::Permit> permit) {
  beast::ssl_stream<beast::tcp_stream> stream(beast::tcp_stream(std::move(socket)), *tls);
  // Declared after the stream, so destroyed before it: the permit forgets the socket while the
  // socket still exists, and a close posted by Slots::take then finds null instead of a dangling
  // pointer.
  Bound bound(*permit, beast::get_lowest_layer(stream).socket());
  boost::system::error_code ec;
  beast::get_lowest_layer(stream).expires_after(k_handshake_wait);
  co_await stream.async_handshake(asio::ssl::stream_base::server,
                                  asio::redirect_error(asio::use_awaitable, ec));
  // Without a finished handshake there is no TLS session to shut down, so the coroutine just
  // returns.
  if (ec)
    co_return;
  // Outlives the parsers, one of which is made per request: bytes read past the end of one request
  // stay here for the next.
  beast::flat_buffer buffer;
  for (bool first = true;; first = false) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(k_header_limit);
    parser.body_limit(
        std::numeric_limits<std::uint64_t>::max()); // each route sets its own before the body is read
    // One deadline for the whole head, not for each read, so a client that sends a byte at a time
    // gains nothing.
    beast::get_lowest_layer(stream).expires_after(first ? k_first_head_wait : k_idle);
    permit->waiting(true);
    co_await http::async_read_header(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
    permit->waiting(false);
    if (ec) {
      auto refusal = head_refusal(ec);
      // An evicted connection's socket is being closed from the strand, so no answer is tried.
      if (!refusal || permit->evicted())
        break;
      add_security_headers(*refusal);
      refusal->keep_alive(false);
      beast::get_lowest_layer(stream).expires_after(k_handshake_wait);
      co_await http::async_write(stream, *refusal, asio::redirect_error(asio::use_awaitable, ec));
      break;
    }
    // A request without a body is complete with its head, so it can keep the connection even when
    // the route never calls read_body.
    bool body_read = parser.is_done();
    // Captures this iteration's locals by reference, so it may be called only while answer_route
    // is being awaited below.
    ReadBody read_body = [&](std::size_t limit) -> asio::awaitable<std::expected<std::string, Response>> {
      // A length announced past the limit is refused before any body byte.
      if (auto length = parser.content_length(); length && *length > limit)
        co_return std::unexpected(body_too_large());
      // Catches a chunked body, which announces no length, once it grows past the limit. Both
      // refusals leave body_read false, so the connection closes after the answer.
      parser.body_limit(limit);
      boost::system::error_code read_ec;
      beast::get_lowest_layer(stream).expires_after(k_idle);
      permit->waiting(true);
      co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, read_ec));
      permit->waiting(false);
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
      // Only success counts here; the 401 is dropped and a stranger's request still goes on to the
      // route. Done before the route runs, so that a wait for the body already counts as the
      // device's if a device slot was free.
      if (service->require_device(head))
        permit->proven();
      auto from = peer.address();
      response = co_await answer_route(*service, head, read_body, from);
      add_security_headers(response);
    }
    // Let go before the write, so that a client slow to take its answer does not keep the service
    // alive.
    service.reset();
    // A body left unread would be taken for the next request.
    if (!body_read)
      keep = false;
    response.keep_alive(keep);
    // A HEAD answer states the length the body would have had: a body of 512 bytes gives
    // Content-Length 512 and nothing after the head. The size must be read before the body is
    // cleared.
    if (is_head) {
      auto length = response.body().size();
      response.body().clear();
      response.content_length(length);
    }
    beast::get_lowest_layer(stream).expires_after(k_idle);
    http::response_serializer<http::string_body> serializer(response);
    // Split makes the serializer stop after the head, as async_write_header needs.
    if (is_head)
      serializer.split(true);
    if (is_head)
      co_await http::async_write_header(stream, serializer, asio::redirect_error(asio::use_awaitable, ec));
    else
      co_await http::async_write(stream, serializer, asio::redirect_error(asio::use_awaitable, ec));
    if (ec || !keep)
      break;
  }
  // A new, short deadline, so that a client that never answers the TLS closing message cannot hold
  // the slot for long. The result is ignored, as the connection ends either way.
  beast::get_lowest_layer(stream).expires_after(k_handshake_wait);
  co_await stream.async_shutdown(asio::redirect_error(asio::use_awaitable, ec));
}

} // namespace tov::remote
