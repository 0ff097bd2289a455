#pragma once
// The route table of the server and the handlers of its routes. Every
// request reaches here only past the guard.

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/address.hpp>

#include "remote/answers.hpp"

namespace tov::remote {

class Remote;

// Reads the request's body with at most `limit` bytes; the refusal when it
// is too large or cannot be read.
using ReadBody =
    std::function<boost::asio::awaitable<std::expected<std::string, Response>>(std::size_t limit)>;

// The answer of the route for `head` (404 and 405 included), before the
// security headers are added.
boost::asio::awaitable<Response> answer_route(Remote& remote, const http::request_header<>& head,
                                              const ReadBody& read_body,
                                              const boost::asio::ip::address& peer);

} // namespace tov::remote
