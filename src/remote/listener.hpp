#pragma once
// One listening socket of a server run: accepts connections under their
// limits, answers plain HTTP with a redirect to https on the same port, runs
// the TLS handshake and hands the stream to the HTTP session.
//
// Limits: the slots of remote/slots.hpp, counting every stage; a client
// must begin its TLS handshake and finish it, and send its first request
// head, within a few seconds each.

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include "remote/guard.hpp"
#include "remote/slots.hpp"

namespace tov::remote {

class Remote;

// The answer to a plain-HTTP request head on the TLS port: a redirect to
// https on `port` when its Host names this computer, else 400.
std::string plain_http_answer(std::string_view head, const std::vector<std::string>& hosts,
                              std::uint16_t port);

class Listener {
public:
  // Starts accepting on the acceptor's executor. Holds the service weakly.
  // The acceptor runs on a strand of `io`.
  static std::shared_ptr<Listener> start(boost::asio::io_context& io, boost::asio::ip::tcp::acceptor acceptor,
                                         std::shared_ptr<boost::asio::ssl::context> tls, GuardState guard,
                                         std::weak_ptr<Remote> remote);
  // Closes the listening socket; connections already accepted go on and
  // their further requests meet the guard's "stopped". Any thread; the
  // socket closes on the acceptor's strand, and the future is ready once it
  // has (a new listener on the same address and port can bind only then).
  std::future<void> stop();

  struct State;

private:
  explicit Listener(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

} // namespace tov::remote
