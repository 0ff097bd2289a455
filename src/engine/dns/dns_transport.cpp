/*
 * Carries a batch of DNS queries to one server and brings the answers back in query order.
 * exchange runs the transport's coroutine under a time limit, with a child token as its means of
 * stopping. stream_exchange connects, does the TLS handshake if needed and lets talk pass the
 * messages over that one connection; https_exchange spawns a POST per query instead. Errors carry
 * a cancelled flag beside their text, so a stop by the caller can be told from a failure.
 */
#include "engine/dns/dns_transport.hpp"

#include <array>
#include <optional>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>
#include <openssl/x509.h>

#include "base/wait.hpp"
#include "engine/dns/dns_connect.hpp"

namespace tov::dns {

namespace {

using tcp = boost::asio::ip::tcp;
using Answers = std::expected<std::vector<Bytes>, ExchangeError>;

std::unexpected<ExchangeError> failure(std::string text) {
  return std::unexpected(ExchangeError{std::move(text), false});
}
std::unexpected<ExchangeError> stopped() {
  return std::unexpected(ExchangeError{"cancelled", true});
}

std::string read_error_text(const boost::system::error_code& error) {
  // stream_truncated is a TLS connection cut without its closing alert; for the reader it means
  // the same as a plain end of file.
  if (error == boost::asio::error::eof || error == boost::asio::ssl::error::stream_truncated)
    return "the server closed the connection without answering";
  return "reading the answer failed: " + error.message();
}

// Writes every query with its 2-byte length, then reads length-prefixed
// answers until each query has its own (matched by id).
template <class Stream, class Hook>
Task<Answers> talk(Stream& stream, const std::vector<wire::Query>& queries, CancelToken token, Hook close) {
  // All queries go out in one write. A 300-byte query is preceded by 0x01 0x2c; two bytes can
  // express at most 65535.
  Bytes out;
  for (const auto& query : queries) {
    out.push_back(static_cast<std::uint8_t>(query.bytes.size() >> 8));
    out.push_back(static_cast<std::uint8_t>(query.bytes.size() & 0xff));
    out.insert(out.end(), query.bytes.begin(), query.bytes.end());
  }
  boost::system::error_code error;
  auto wrote =
      co_await with_cancel(boost::asio::async_write(stream, boost::asio::buffer(out),
                                                    asio::redirect_error(asio::use_awaitable, error)),
                           token, close);
  if (!wrote)
    co_return stopped();
  if (error)
    co_return failure("sending the query failed: " + error.message());

  std::vector<std::optional<Bytes>> answers(queries.size());
  // For two queries the loop below reads at most 8 messages; if an answer is still missing then,
  // the exchange fails.
  std::size_t missing = queries.size();
  // A server may send answers to queries of an earlier connection; a few are
  // skipped, an endless stream of them is not.
  for (std::size_t reads = 0; missing > 0 && reads < queries.size() * 4; ++reads) {
    std::array<std::uint8_t, 2> head{};
    auto got = co_await with_cancel(boost::asio::async_read(stream, boost::asio::buffer(head),
                                                            asio::redirect_error(asio::use_awaitable, error)),
                                    token, close);
    if (!got)
      co_return stopped();
    if (error)
      co_return failure(read_error_text(error));
    std::size_t size = (std::size_t{head[0]} << 8) | head[1];
    // A DNS header takes 12 bytes; the check also guarantees that the two id bytes read below
    // exist.
    if (size < 12)
      co_return failure("the server sent a malformed answer (too short)");
    Bytes body(size);
    got = co_await with_cancel(boost::asio::async_read(stream, boost::asio::buffer(body),
                                                       asio::redirect_error(asio::use_awaitable, error)),
                               token, close);
    if (!got)
      co_return stopped();
    if (error)
      co_return failure(read_error_text(error));
    std::uint16_t id = static_cast<std::uint16_t>((body[0] << 8) | body[1]);
    for (std::size_t i = 0; i < queries.size(); ++i) {
      // A filled slot is passed over, so a repeated answer can neither replace the first nor lower
      // the count twice. If two queries shared an id, the second such message would go to the
      // second query.
      if (!answers[i] && queries[i].id == id) {
        answers[i] = std::move(body);
        --missing;
        // body has been moved from, so the search must end here.
        break;
      }
    }
  }
  if (missing > 0)
    co_return failure("the server sent answers to other queries");
  // missing is 0 here, so each optional holds a value and may be dereferenced.
  std::vector<Bytes> out_answers;
  for (auto& answer : answers)
    out_answers.push_back(std::move(*answer));
  co_return out_answers;
}

std::string handshake_error_text(SSL* session, const boost::system::error_code& error) {
  // The verify result gives the exact reason, such as an expired certificate, where the handshake
  // error is only general. It is X509_V_OK when the handshake failed for another cause, and then
  // the general error is used.
  long verdict = SSL_get_verify_result(session);
  if (verdict != X509_V_OK)
    return fmt::format("the server's certificate was refused: {}", X509_verify_cert_error_string(verdict));
  return "the TLS handshake failed: " + error.message();
}

Task<Answers> stream_exchange(NameServer server, std::vector<wire::Query> queries, ExchangeContext context,
                              CancelToken token) {
  auto connected = co_await connect_with_timeout(context.binding, context.timeout, server.address, token);
  if (!connected) {
    if (connected.error().kind == ConnectError::Kind::cancelled)
      co_return stopped();
    co_return failure(connected.error().text);
  }
  tcp::socket socket = std::move(*connected);
  if (server.transport == Transport::Tcp) {
    // The overload with an error code keeps a failing close from throwing. The socket lives in
    // this coroutine's frame, which outlasts the awaited talk, so the captured reference stays
    // valid.
    auto close = [&socket] {
      boost::system::error_code ignored;
      socket.close(ignored);
    };
    co_return co_await talk(socket, queries, token, close);
  }

  if (!context.tls)
    co_return failure("TLS is not set up");
  boost::asio::ssl::stream<tcp::socket> stream(std::move(socket), context.tls->context());
  // Must come before the handshake, which sends the name and checks the certificate against it.
  if (auto prepared = context.tls->prepare(stream, server.server_name); !prepared)
    co_return failure(prepared.error().message());
  // Closes the TCP socket beneath TLS: an orderly TLS shutdown would mean more traffic with the
  // server, and a stop must not wait for that.
  auto close = [&stream] {
    boost::system::error_code ignored;
    stream.next_layer().close(ignored);
  };
  boost::system::error_code error;
  auto shaken = co_await with_cancel(stream.async_handshake(boost::asio::ssl::stream_base::client,
                                                            asio::redirect_error(asio::use_awaitable, error)),
                                     token, close);
  if (!shaken)
    co_return stopped();
  if (error)
    co_return failure(handshake_error_text(stream.native_handle(), error));
  co_return co_await talk(stream, queries, token, close);
}

// Keeps the client's shared_ptr and the request in its own frame, so a spawned POST does not
// depend on the locals of https_exchange.
Task<std::expected<Bytes, std::string>> post_one(std::shared_ptr<const DohClient> client, DohRequest request,
                                                 CancelToken token) {
  co_return co_await client->post(std::move(request), std::move(token));
}

// One request per query, all at once.
Task<Answers> https_exchange(NameServer server, std::vector<wire::Query> queries, ExchangeContext context,
                             CancelToken token) {
  if (!context.doh)
    co_return failure("DNS over HTTPS is not available in this build");
  Runtime* runtime = Runtime::current();
  std::vector<JoinHandle<std::expected<Bytes, std::string>>> requests;
  for (const auto& query : queries) {
    DohRequest request{server.server_name, server.address,  server.path,    query.bytes,
                       context.tls,        context.binding, context.timeout};
    requests.push_back(runtime->spawn(post_one(context.doh, std::move(request), token)));
  }
  std::vector<Bytes> answers;
  std::optional<std::string> first_failure;
  // Waits in query order, whichever POST ends first. That alone puts the answers in order, as no
  // id is compared here.
  for (auto& request : requests) {
    auto answer = co_await request.wait(token);
    if (!answer)
      co_return answer.error().kind() == WaitErrorKind::cancelled ? stopped()
                                                                  : failure(answer.error().message());
    if (!*answer) {
      // One failed POST fails the whole batch, but the others are still awaited; the first error
      // in query order is the one kept.
      if (!first_failure)
        first_failure = answer->error();
      continue;
    }
    answers.push_back(std::move(**answer));
  }
  // Comes before first_failure because a stopped POST returns an ordinary error text; the other
  // way round, a stop would be reported as a failure with cancelled false.
  if (token.stopped())
    co_return stopped();
  if (first_failure)
    co_return failure(*first_failure);
  co_return answers;
}

} // namespace

Task<std::expected<std::vector<Bytes>, ExchangeError>>
exchange(NameServer server, std::vector<wire::Query> queries, ExchangeContext context, CancelToken token) {
  // The exchange watches its own token, stopped by the time-out or the caller.
  CancelToken attempt = token.child();
  auto stop_attempt = [attempt] { attempt.stop(); };
  // Copied now, since context is moved into the work while the limit is needed again for the wait
  // and the error text.
  auto limit = context.timeout;
  Task<Answers> work =
      server.transport == Transport::Https
          ? https_exchange(std::move(server), std::move(queries), std::move(context), attempt)
          : stream_exchange(std::move(server), std::move(queries), std::move(context), attempt);
  auto outcome = co_await with_timeout(std::move(work), limit, token, std::move(stop_attempt));
  if (!outcome) {
    // Running out of time counts as a failure, not as cancelled: a limit of 4000 gives "no answer
    // within 4000 ms".
    if (outcome.error().kind() == WaitErrorKind::timed_out)
      co_return failure(fmt::format("no answer within {} ms", limit.count()));
    if (outcome.error().kind() == WaitErrorKind::cancelled)
      co_return stopped();
    co_return failure(outcome.error().message());
  }
  // The outer result only told how the wait ended; the inner one, with the answers or the
  // exchange's own error, is passed on.
  co_return std::move(*outcome);
}

} // namespace tov::dns
