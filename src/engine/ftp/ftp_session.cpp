/*
 * Runs the FTP client's side of a control connection and opens the data connections that belong to
 * it. Commands go through raw() or expect(), which first settle any finished transfer, then send
 * one line and read one reply. Link hides whether a socket is plain or TLS, and retr() returns a
 * DataStream over a second Link. The order is connect() or start(), then auth_tls() if wanted,
 * login() and the transfers. Failures that leave the exchange out of step set broken_, after which
 * nothing more is sent; abort() does the same from outside and closes what is open.
 */
#include "engine/ftp/ftp_session.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include "base/co_try.hpp"
#include "base/decimal.hpp"
#include "base/wait.hpp"
#include "engine/dns/dns_connect.hpp"
#include "engine/net/net_binding.hpp"

namespace tov::ftp {

namespace {

namespace ssl = boost::asio::ssl;
using boost::system::error_code;

std::unexpected<ClientError> failure(ClientError::Kind kind, std::string message, net::NetCause cause = {}) {
  return std::unexpected(ClientError{kind, std::move(message), {}, std::move(cause)});
}

// The code of a socket or TLS failure: the system's errno, or OpenSSL's
// error; none for what is neither (the end of the stream).
net::NetCause cause_of(const error_code& error) {
  if (error.category() == boost::system::system_category() ||
      error.category() == boost::system::generic_category())
    return net::NetCause::system(error.value());
  if (error.category() == boost::asio::error::get_ssl_category())
    return {net::NetCause::Origin::tls, error.value(), {}};
  return {};
}

std::unexpected<ClientError> io_failure(const error_code& error) {
  return failure(ClientError::Kind::io, error.message(), cause_of(error));
}

std::unexpected<ClientError> unexpected_reply(Reply reply) {
  return std::unexpected(ClientError{ClientError::Kind::reply, {}, std::move(reply)});
}

// TLS failures carry the verification result when there is one: it says
// more than "certificate verify failed".
std::unexpected<ClientError> tls_failure(const error_code& error, SSL* session) {
  std::string text = error.message();
  net::NetCause cause = {net::NetCause::Origin::tls, error.value(), {}};
  if (session) {
    long verify = SSL_get_verify_result(session);
    // The result stays X509_V_OK when the handshake failed for another reason, such as no common
    // protocol version; OpenSSL's own error is kept then.
    if (verify != X509_V_OK) {
      text += std::string(": ") + X509_verify_cert_error_string(verify);
      cause = {net::NetCause::Origin::tls_verify, verify, {}};
    }
  }
  return failure(ClientError::Kind::secure, std::move(text), std::move(cause));
}

bool is_end_of_stream(const error_code& error) {
  return error == boost::asio::error::eof;
}

boost::asio::ip::address unmapped(const boost::asio::ip::address& address) {
  // An IPv4 peer seen through an IPv6 socket has the form ::ffff:a.b.c.d. Reducing it to plain
  // IPv4 lets both forms of one address compare equal.
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
  return address;
}

// The run of digits at `at` (moved past it), when it is at most `limit`.
std::optional<std::uint16_t> number_at(std::string_view text, std::size_t& at, unsigned limit) {
  // `at` moves only on success. The callers pass limits of 255 and 65535, so the cast to 16 bits
  // loses nothing.
  std::size_t end = at;
  while (end < text.size() && decimal::is_digits(text.substr(end, 1)))
    ++end;
  auto value = decimal::parse<unsigned>(text.substr(at, end - at));
  if (!value || *value > limit)
    return std::nullopt;
  at = end;
  return static_cast<std::uint16_t>(*value);
}

// A connection failure met while opening the data connection says so: the
// control connection is fine, and "lost" would say it broke.
ClientError data_failure(ClientError error) {
  if (error.kind == ClientError::Kind::io)
    error.kind = ClientError::Kind::data;
  return error;
}

} // namespace

ClientError connect_failure(const dns::ConnectError& error) {
  if (error.kind == dns::ConnectError::Kind::cancelled)
    return {ClientError::Kind::cancelled, "cancelled", {}};
  net::NetCause cause;
  // Only a system failure has a code worth keeping; for the other kinds the cause stays empty and
  // the text alone tells what happened.
  if (error.kind == dns::ConnectError::Kind::system)
    cause = net::NetCause::system(error.code);
  return {ClientError::Kind::io, error.text, {}, std::move(cause)};
}

// ---- Link -------------------------------------------------------------------

Link::Link(tcp::socket socket) : plain_(std::move(socket)) {}

Link::~Link() {
  close();
}

SSL* Link::ssl() const {
  return tls_ ? tls_->native_handle() : nullptr;
}

tcp::socket& Link::socket() {
  // The socket lives in one place at a time: in plain_ until handshake() moves it below the TLS
  // stream, and there from then on.
  return tls_ ? tls_->next_layer() : *plain_;
}

void Link::close() {
  // Called from abort(), the destructor and time-outs, so it may run more than once. Closing a
  // closed socket does nothing, and reads or writes still pending on it end with an error.
  error_code ignored;
  if (tls_ || plain_)
    socket().close(ignored);
}

Task<ClientResult<void>> Link::handshake(const dns::TlsConfig& config, std::string_view server_name,
                                         SSL_SESSION* resume) {
  // A second call succeeds without doing anything; its configuration and session are not looked
  // at.
  if (tls_)
    co_return ClientResult<void>{};
  // The socket moves before anything can fail. After a failed handshake the link therefore stays
  // in its TLS form, and no later read or write falls back to plain text.
  tls_ = std::make_unique<ssl::stream<tcp::socket>>(std::move(*plain_), config.context());
  plain_.reset();
  if (auto prepared = config.prepare(*tls_, server_name); !prepared)
    co_return failure(ClientError::Kind::secure, prepared.error().message(), prepared.error().cause());
  if (resume && SSL_set_session(tls_->native_handle(), resume) != 1)
    ERR_clear_error(); // a session that cannot be offered only costs a full handshake
  error_code error;
  co_await tls_->async_handshake(ssl::stream_base::client,
                                 boost::asio::redirect_error(boost::asio::use_awaitable, error));
  if (error) {
    auto failed = tls_failure(error, tls_->native_handle());
    // OpenSSL keeps its error queue per thread, shared by the tasks that run there. Entries left
    // behind could be taken for the failure of another connection's next call.
    ERR_clear_error();
    co_return failed;
  }
  co_return ClientResult<void>{};
}

Task<ClientResult<std::size_t>> Link::read_some(std::span<char> buffer) {
  error_code error;
  std::size_t n = 0;
  auto into = boost::asio::buffer(buffer.data(), buffer.size());
  if (tls_)
    n = co_await tls_->async_read_some(into, boost::asio::redirect_error(boost::asio::use_awaitable, error));
  else
    n = co_await plain_->async_read_some(into,
                                         boost::asio::redirect_error(boost::asio::use_awaitable, error));
  // An end of stream without bytes is a result of 0, not an error. Only a proper end counts: a TLS
  // stream cut off without its closing message reports a different error and fails.
  if (error && !(is_end_of_stream(error) && n == 0)) {
    if (n > 0)
      co_return n; // the error shows again at the next read
    ERR_clear_error();
    co_return io_failure(error);
  }
  co_return n;
}

// Reads without waiting. No value means that nothing is at hand now and the caller has to use
// read_some(); a value of 0 means the end of the stream, as it does there.
std::optional<ClientResult<std::size_t>> Link::read_ready(std::span<char> buffer) {
  error_code error;
  std::size_t n = 0;
  auto into = boost::asio::buffer(buffer.data(), buffer.size());
  if (tls_) {
    // Only bytes already deciphered: anything more could block.
    if (SSL_pending(tls_->native_handle()) <= 0)
      return std::nullopt;
    n = tls_->read_some(into, error);
  } else {
    // The mode is set once and then stays on. The asynchronous reads and writes work the same with
    // it.
    if (!plain_->non_blocking())
      plain_->non_blocking(true, error);
    if (!error)
      n = plain_->read_some(into, error);
    if (error == boost::asio::error::would_block || error == boost::asio::error::try_again)
      return std::nullopt;
  }
  if (error && !(is_end_of_stream(error) && n == 0)) {
    if (n > 0)
      return n;
    ERR_clear_error();
    return io_failure(error);
  }
  return n;
}

Task<ClientResult<void>> Link::write_all(std::string_view bytes) {
  error_code error;
  auto from = boost::asio::buffer(bytes.data(), bytes.size());
  if (tls_)
    co_await boost::asio::async_write(*tls_, from,
                                      boost::asio::redirect_error(boost::asio::use_awaitable, error));
  else
    co_await boost::asio::async_write(*plain_, from,
                                      boost::asio::redirect_error(boost::asio::use_awaitable, error));
  if (error) {
    ERR_clear_error();
    co_return io_failure(error);
  }
  co_return ClientResult<void>{};
}

// ---- DataStream ---------------------------------------------------------------

Task<void> DataStream::close_draining(std::chrono::nanoseconds limit) {
  // Reads and throws away what the server still sends, until the end of the stream, an error or
  // the limit. At the limit `close` ends a read that is still waiting.
  auto drain = [](Link& link) -> Task<void> {
    std::vector<char> buffer(16384);
    while (true) {
      auto n = co_await link.read_some(buffer);
      if (!n || *n == 0)
        co_return;
    }
  };
  Link& link = *link_;
  auto close = [&link] { link.close(); };
  (void)co_await with_timeout(drain(link), limit, CancelToken(), close);
  link_->close();
  // The session watches this pointer: once it is gone, settle_transfer() may read the transfer's
  // final reply.
  alive_.reset();
}

// ---- Session ------------------------------------------------------------------

Session::~Session() {
  abort();
}

// Ends whatever the session is waiting for: stop_ reaches connects and the wait for an active
// connection, and the closes end control traffic, a listener and a data handshake. broken_ is set
// first, so a task woken by a close finds the session unusable instead of sending on it.
void Session::abort() {
  broken_ = true;
  stop_.stop();
  if (control_)
    control_->close();
  if (pending_acceptor_) {
    error_code ignored;
    pending_acceptor_->close(ignored);
  }
  if (pending_data_)
    pending_data_->close();
}

ClientError Session::fail(ClientError error) {
  // A refusal leaves the two sides in step, so the session can take another command. After any
  // other kind passed here it is unclear what the server has read or will still send.
  if (error.kind != ClientError::Kind::reply)
    broken_ = true;
  return error;
}

Task<ClientResult<void>> Session::connect(dns::BindingRef binding, dns::SocketAddress address,
                                          std::shared_ptr<const dns::TlsConfig> implicit_tls,
                                          std::string server_name) {
  auto socket = co_await net::connect_addresses(address, std::move(binding), stop_);
  if (!socket) {
    broken_ = true;
    co_return std::unexpected(connect_failure(socket.error()));
  }
  co_return co_await start(std::move(*socket), std::move(implicit_tls), std::move(server_name));
}

Task<ClientResult<void>> Session::start(tcp::socket socket,
                                        std::shared_ptr<const dns::TlsConfig> implicit_tls,
                                        std::string server_name) {
  // Both endpoints must be read before the socket moves into the Link. peer_ is later the target
  // of passive connections and the sender expected for active ones; local_ is the address to
  // listen on.
  error_code error;
  socket.set_option(tcp::no_delay(true), error);
  peer_ = socket.remote_endpoint(error);
  if (!error)
    local_ = socket.local_endpoint(error);
  if (error) {
    broken_ = true;
    co_return io_failure(error);
  }
  server_name_ = std::move(server_name);
  control_ = std::make_unique<Link>(std::move(socket));
  // abort() may have run while the connection was being made, when control_ was still null and
  // there was nothing to close. Checking again now keeps such a session from going on.
  if (stop_.stopped()) {
    abort();
    co_return failure(ClientError::Kind::cancelled, "cancelled");
  }
  // With implicit TLS the server says nothing before the handshake, so this has to come before the
  // greeting is read.
  if (implicit_tls) {
    auto secured = co_await control_->handshake(*implicit_tls, server_name_, nullptr);
    if (!secured)
      co_return std::unexpected(fail(std::move(secured).error()));
    control_tls_ = std::move(implicit_tls);
  }
  CO_TRY_ASSIGN(auto greeting, co_await read_reply());
  // Only 220 means ready. Another greeting breaks the session even though it is a well-formed
  // reply, because no login can follow it.
  if (greeting.code != 220) {
    broken_ = true;
    co_return unexpected_reply(std::move(greeting));
  }
  co_return ClientResult<void>{};
}

Task<ClientResult<void>> Session::auth_tls(std::shared_ptr<const dns::TlsConfig> config) {
  // A refusal of AUTH TLS returns here with the session still plain and unbroken, so the caller
  // can decide whether to go on without TLS.
  CO_TRY(co_await expect("AUTH TLS", 234));
  if (!reader_.empty()) {
    // Bytes after the 234 would be read as if they had come through TLS.
    broken_ = true;
    co_return failure(ClientError::Kind::other, std::string(k_invalid_syntax));
  }
  auto secured = co_await control_->handshake(*config, server_name_, nullptr);
  if (!secured)
    co_return std::unexpected(fail(std::move(secured).error()));
  control_tls_ = std::move(config);
  for (std::string_view command : k_protect_data) {
    CO_TRY(co_await expect(std::string(command), 200));
  }
  // Set last, once the server has accepted each of the protection commands. If one is refused, the
  // control connection is already encrypted but data connections are not set up for TLS.
  data_tls_ = control_tls_;
  co_return ClientResult<void>{};
}

Task<ClientResult<Reply>> Session::read_reply() {
  std::vector<char> buffer(4096);
  while (true) {
    std::optional<ClientError> error;
    // The buffer is tried before the connection's state is checked, so a reply that has already
    // arrived is still handed out after the session broke.
    if (auto reply = reader_.next(error)) {
      if (reply->code == 421)
        broken_ = true; // the server is closing the connection
      co_return std::move(*reply);
    }
    if (error)
      co_return std::unexpected(fail(std::move(*error)));
    if (!control_ || broken_)
      co_return std::unexpected(fail({ClientError::Kind::io, "the connection is closed", {}}));
    auto n = co_await control_->read_some(buffer);
    if (!n)
      co_return std::unexpected(fail(std::move(n).error()));
    if (*n == 0)
      co_return std::unexpected(fail({ClientError::Kind::io, "the server closed the connection", {}}));
    reader_.feed(std::string_view(buffer.data(), *n));
  }
}

Task<ClientResult<void>> Session::send(std::string_view command) {
  // Refused before a byte is written, and without fail(), so the session stays usable.
  if (command.find_first_of(k_line_breakers) != std::string_view::npos)
    co_return failure(ClientError::Kind::unsendable, std::string(k_command_with_newline));
  if (!control_ || broken_)
    co_return std::unexpected(fail({ClientError::Kind::io, "the connection is closed", {}}));
  // The command and its line end go out in one write. The copy lives in the coroutine's frame
  // until that write is done.
  std::string line(command);
  line += "\r\n";
  auto written = co_await control_->write_all(line);
  if (!written)
    co_return std::unexpected(fail(std::move(written).error()));
  co_return ClientResult<void>{};
}

// A final reply left unread would be taken for the answer to the next command. It is read here
// first, but only when the data stream is gone, since the server sends it at the transfer's end.
// Its code is not judged: a caller that wants to know how the transfer ended calls
// finish_transfer() itself.
Task<ClientResult<void>> Session::settle_transfer() {
  if (!transfer_pending_)
    co_return ClientResult<void>{};
  if (!data_alive_.expired())
    co_return failure(ClientError::Kind::other, std::string(k_data_already_open));
  CO_TRY(co_await finish_transfer());
  co_return ClientResult<void>{};
}

Task<ClientResult<Reply>> Session::finish_transfer() {
  // Cleared before the read, so that a failed read does not make a later call wait for the same
  // reply again.
  transfer_pending_ = false;
  co_return co_await read_reply();
}

Task<ClientResult<Reply>> Session::raw(std::string command) {
  if (auto settled = co_await settle_transfer(); !settled)
    co_return std::unexpected(std::move(settled).error());
  if (auto sent = co_await send(command); !sent)
    co_return std::unexpected(std::move(sent).error());
  co_return co_await read_reply();
}

Task<ClientResult<Reply>> Session::expect(std::string command, std::uint32_t accepted, std::uint32_t also) {
  auto reply = co_await raw(std::move(command));
  if (!reply)
    co_return reply;
  // An `also` of 0 means that there is no second accepted code. The refusal is returned without
  // breaking the session.
  if (reply->code != accepted && (also == 0 || reply->code != also))
    co_return unexpected_reply(std::move(*reply));
  co_return reply;
}

Task<ClientResult<void>> Session::login(std::string user, std::string password) {
  CO_TRY_ASSIGN(auto reply, co_await expect("USER " + user, 230, 331));
  // A 230 to USER means that the server wants no password, so PASS is sent only after 331.
  if (reply.code == 331) {
    CO_TRY(co_await expect("PASS " + password, 230));
  }
  co_return ClientResult<void>{};
}

Task<ClientResult<tcp::socket>> Session::open_passive() {
  const bool extended = mode_ == DataMode::extended_passive;
  CO_TRY_ASSIGN(auto reply, co_await expect(extended ? "EPSV" : "PASV", extended ? 229u : 227u));
  // Each mode has its own reply format: 229 gives the port alone, 227 six numbers of which the
  // last two make the port.
  auto port = extended ? extended_passive_port(reply.text) : passive_port(reply.text);
  if (!port)
    co_return std::unexpected(fail({ClientError::Kind::other, std::string(k_invalid_syntax), {}}));
  // The address a 227 reply names is never used: the data connection goes
  // to the server the control connection reached.
  dns::SocketAddress address(peer_.address(), *port);
  if (connector_) {
    auto connected = co_await connector_(address, stop_);
    if (!connected)
      co_return std::unexpected(fail(data_failure(std::move(connected).error())));
    co_return std::move(*connected);
  }
  auto connected = co_await net::connect_addresses(address, dns::unbound(), stop_);
  if (!connected) {
    broken_ = true;
    co_return std::unexpected(data_failure(connect_failure(connected.error())));
  }
  co_return std::move(*connected);
}

Task<ClientResult<tcp::socket>> Session::accept_active(tcp::acceptor& acceptor) {
  // Compared by address only; the server may connect from any port.
  const auto server = unmapped(peer_.address());
  while (true) {
    error_code error;
    tcp::socket socket =
        co_await acceptor.async_accept(boost::asio::redirect_error(boost::asio::use_awaitable, error));
    if (error)
      co_return std::unexpected(data_failure(io_failure(error).error()));
    auto from = socket.remote_endpoint(error);
    // Anybody may connect to the listener; only the server's own connection
    // is taken.
    if (!error && unmapped(from.address()) == server)
      co_return std::move(socket);
    // A stranger's connection is dropped and the wait goes on. The loop has no limit of its own;
    // retr() bounds it with active_wait_.
    socket.close(error);
  }
}

Task<ClientResult<std::unique_ptr<Link>>> Session::secure_data(tcp::socket socket) {
  auto link = std::make_unique<Link>(std::move(socket));
  if (data_tls_) {
    // abort() can reach the link through this pointer while the handshake runs. It is cleared
    // right after, before the link is handed on or destroyed.
    pending_data_ = link.get();
    // Offers the control connection's TLS session for reuse, which some servers demand of data
    // connections. control_ has TLS whenever data_tls_ is set, so ssl() is not null here.
    auto secured = co_await link->handshake(*data_tls_, server_name_, SSL_get_session(control_->ssl()));
    pending_data_ = nullptr;
    if (!secured)
      co_return std::unexpected(fail(std::move(secured).error()));
  }
  co_return link;
}

// Prepares the data connection, sends REST if an offset was set, then RETR, and returns the stream
// once the data connection stands. The final reply is not read here: it stays owed until
// finish_transfer() or the next command.
Task<ClientResult<std::unique_ptr<DataStream>>> Session::retr(std::string path) {
  if (auto settled = co_await settle_transfer(); !settled)
    co_return std::unexpected(std::move(settled).error());
  // send() would refuse such a path too, but only after a data connection had been prepared for
  // nothing.
  if (path.find_first_of(k_line_breakers) != std::string::npos)
    co_return failure(ClientError::Kind::unsendable, std::string(k_command_with_newline));
  // The offset counts for this transfer alone. It is taken out now, so that a failure further down
  // cannot leave it to shift a later one.
  const auto restart = std::exchange(restart_, std::nullopt);

  std::optional<tcp::socket> passive_socket;
  std::optional<tcp::acceptor> acceptor;
  if (mode_ == DataMode::active) {
    auto executor = co_await boost::asio::this_coro::executor;
    error_code error;
    acceptor.emplace(executor);
    // Listens on the address the server already reaches through the control connection; port 0
    // lets the system pick a free one, read back below.
    tcp::endpoint listen_at(local_.address(), 0);
    acceptor->open(listen_at.protocol(), error);
    if (!error)
      acceptor->bind(listen_at, error);
    if (!error)
      acceptor->listen(4, error);
    tcp::endpoint bound;
    if (!error)
      bound = acceptor->local_endpoint(error);
    if (error)
      co_return io_failure(error);
    std::string command;
    if (bound.address().is_v4()) {
      auto bytes = bound.address().to_v4().to_bytes();
      // The port goes out as its high and low byte: 50000 becomes 195,80, as 195 * 256 + 80 =
      // 50000.
      command = fmt::format("PORT {},{},{},{},{},{}", bytes[0], bytes[1], bytes[2], bytes[3],
                            bound.port() >> 8, bound.port() & 0xFF);
    } else {
      // Rebuilt from its bytes to drop the scope id, which to_string() would append as "%..." and
      // which means nothing to the server.
      auto bare = boost::asio::ip::address_v6(bound.address().to_v6().to_bytes());
      command = fmt::format("EPRT |2|{}|{}|", bare.to_string(), bound.port());
    }
    CO_TRY(co_await expect(std::string(command), 200));
  } else {
    CO_TRY_ASSIGN(auto opened, co_await open_passive());
    passive_socket.emplace(std::move(opened));
  }

  if (restart) {
    // REST has to come directly before RETR, as another command in between may make the server
    // forget the offset.
    CO_TRY(co_await expect(fmt::format("REST {}", *restart), 350));
  }
  CO_TRY(co_await expect("RETR " + path, 150, 125));
  // From here on the server owes a final reply. The mark stays if a step below fails, and
  // return_connection() then refuses to pool the session.
  transfer_pending_ = true;

  // A tcp::socket needs an executor to exist, so active mode starts with an unopened one that the
  // accepted connection replaces.
  tcp::socket socket =
      passive_socket ? std::move(*passive_socket) : tcp::socket(control_->socket().get_executor());
  if (acceptor) {
    pending_acceptor_ = &*acceptor;
    auto& listener = *acceptor;
    auto close = [&listener] {
      error_code ignored;
      listener.close(ignored);
    };
    auto accepted = co_await with_timeout(accept_active(listener), active_wait_, stop_, close);
    pending_acceptor_ = nullptr;
    // The failures below are returned without fail(), so the session is marked here. The server
    // has already accepted RETR and may still be trying to connect.
    broken_ = broken_ || !accepted || !*accepted;
    if (!accepted) {
      auto kind = accepted.error().kind() == WaitErrorKind::timed_out ? ClientError::Kind::timed_out
                                                                      : ClientError::Kind::cancelled;
      co_return failure(kind, kind == ClientError::Kind::timed_out ? "timed out" : "cancelled");
    }
    if (!*accepted)
      co_return std::unexpected(std::move(*accepted).error());
    socket = std::move(**accepted);
  }
  CO_TRY_ASSIGN(auto link, co_await secure_data(std::move(socket)));
  auto alive = std::make_shared<int>(0);
  // The session keeps only a weak view of the marker; the stream owns it. It expires when the
  // stream is closed by draining or destroyed.
  data_alive_ = alive;
  co_return std::make_unique<DataStream>(std::move(link), std::move(alive));
}

// ---- passive replies ------------------------------------------------------------

std::optional<std::uint16_t> passive_port(std::string_view text) {
  // After the code, the six numbers are the first digits of the text.
  std::size_t at = text.find_first_of("0123456789", 4);
  if (text.size() < 4 || at == std::string_view::npos)
    return std::nullopt;
  std::uint16_t numbers[6] = {};
  for (std::size_t i = 0; i < 6; ++i) {
    // A comma must stand directly between two numbers, so a space or a missing number makes the
    // reply invalid.
    if (i > 0) {
      if (at >= text.size() || text[at] != ',')
        return std::nullopt;
      ++at;
    }
    auto number = number_at(text, at, 255);
    if (!number)
      return std::nullopt;
    numbers[i] = *number;
  }
  // The first four numbers are checked but not used. An ending of 195,80 gives 195 << 8 | 80 =
  // 50000; port 0 cannot be connected to and counts as none.
  auto port = static_cast<std::uint16_t>(numbers[4] << 8 | numbers[5]);
  return port ? std::optional(port) : std::nullopt;
}

std::optional<std::uint16_t> extended_passive_port(std::string_view text) {
  std::size_t open = text.find('(');
  // Expects the form "(|||50000|)": three equal delimiters after the bracket, so the port starts
  // at open + 4. The length check comes first and covers the indexing below.
  if (open == std::string_view::npos || open + 4 >= text.size())
    return std::nullopt;
  char d = text[open + 1];
  // The delimiter may be any printable character except the space, as long as the same one is used
  // throughout.
  if (d < 33 || d > 126 || text[open + 2] != d || text[open + 3] != d)
    return std::nullopt;
  std::size_t at = open + 4;
  auto port = number_at(text, at, 65535);
  // Both the closing delimiter and the bracket must follow the digits, so a reply cut off inside
  // the number is not taken for a shorter port.
  if (!port || *port == 0 || at + 1 >= text.size() || text[at] != d || text[at + 1] != ')')
    return std::nullopt;
  return port;
}

} // namespace tov::ftp
