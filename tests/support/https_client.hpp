#pragma once
// A small blocking HTTPS client for the server tests: it trusts any
// certificate and can leave from a chosen loopback address, so that tests
// act as several client hosts without waiting out per-address limits.

#include <string>
#include <utility>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

namespace tov::test {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;

using Answer = http::response<http::string_body>;

inline tcp::socket connect_from(asio::io_context& io, const tcp::endpoint& server, const char* from) {
  tcp::socket socket(io);
  socket.open(tcp::v4());
  socket.bind(tcp::endpoint(asio::ip::make_address(from), 0));
  socket.connect(server);
  return socket;
}

// Whether something accepts connections on 127.0.0.1 at `port`.
inline bool loopback_accepts(std::uint16_t port) {
  asio::io_context io;
  tcp::socket socket(io);
  boost::system::error_code ec;
  socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
  return !ec;
}

class HttpsClient {
public:
  HttpsClient(const tcp::endpoint& server, const char* from = "127.0.0.1")
      : tls_(asio::ssl::context::tls_client), stream_(connect_from(io_, server, from), tls_) {
    tls_.set_verify_mode(asio::ssl::verify_none);
    stream_.handshake(asio::ssl::stream_base::client);
  }

  Answer send(http::request<http::string_body> request) {
    request.prepare_payload();
    http::write(stream_, request);
    Answer answer;
    http::read(stream_, buffer_, answer);
    return answer;
  }

  // A HEAD request: the answer's head tells a length that no body follows.
  Answer send_head(http::request<http::string_body> request) {
    request.prepare_payload();
    http::write(stream_, request);
    http::response_parser<http::string_body> parser;
    parser.skip(true);
    http::read(stream_, buffer_, parser);
    return parser.release();
  }

  // Sends only the head of a request that announces `length` body bytes:
  // the answer to a body refused for its size comes before any of it.
  Answer send_head_only(http::request<http::string_body> request, std::uint64_t length) {
    request.content_length(length);
    http::request_serializer<http::string_body> serializer(request);
    http::write_header(stream_, serializer);
    Answer answer;
    http::read(stream_, buffer_, answer);
    return answer;
  }

  // Writes `bytes` as they are, then reads the answer.
  Answer send_raw(std::string_view bytes) {
    asio::write(stream_, asio::buffer(bytes));
    Answer answer;
    http::read(stream_, buffer_, answer);
    return answer;
  }

  Answer send(http::verb method, std::string target, std::string host, std::string body = {},
              std::vector<std::pair<std::string, std::string>> headers = {}) {
    http::request<http::string_body> request{method, target, 11};
    request.set(http::field::host, host);
    for (auto& [name, value] : headers)
      request.set(name, value);
    request.body() = std::move(body);
    return send(std::move(request));
  }

private:
  asio::io_context io_;
  asio::ssl::context tls_;
  asio::ssl::stream<tcp::socket> stream_;
  boost::beast::flat_buffer buffer_;
};

} // namespace tov::test
