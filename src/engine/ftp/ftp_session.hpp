#pragma once
// Private to engine/ftp: only its own files include this header.
// Our FTP and FTPS client (RFC 959, RFC 4217, RFC 2428, RFC 3659) on the
// runtime's Asio and OpenSSL: one control connection with its replies, TLS
// on the control and data connections (a data connection resumes the
// control connection's TLS session, as servers that demand session reuse
// require), the three data-connection modes, a restart offset and RETR as a
// readable stream whose end-of-transfer reply is read before the next
// command.
//
// The client takes no decisions of the engine: it does what its caller asks
// and reports a ClientError; ftp_control, ftp_features and ftp_transfer turn
// the exchanges into the engine's steps.
//
// Threads: a Session and a DataStream are used by one task at a time; they
// may move between tasks (the pool) while no operation is pending. Callers
// bound operations with a time-out whose hook calls abort(), on the waiting
// task's strand, which closes every connection of the session at once.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "engine/dns/dns.hpp"
#include "engine/dns/dns_binding.hpp"
#include "engine/dns/dns_connect.hpp"
#include "engine/dns/dns_tls.hpp"
#include "engine/ftp/ftp_reply.hpp"

namespace tov::ftp {

using tcp = boost::asio::ip::tcp;
template <class T> using ClientResult = std::expected<T, ClientError>;

// The client's error of a failed TCP connect: cancelled, or an io failure
// with the system's code.
ClientError connect_failure(const dns::ConnectError& error);

// What secures the data connections of a TLS session (RFC 4217), each
// answered 200.
inline constexpr std::array<std::string_view, 2> k_protect_data{"PBSZ 0", "PROT P"};

enum class DataMode {
  extended_passive, // EPSV: the server's port at the control connection's peer
  passive,          // PASV: the port of the 227 reply at the control connection's peer
  active,           // PORT or EPRT: the server connects to our listener
};

// Opens the TCP connection of a passive data connection to `address`; a stop
// of `token` ends it with `cancelled`.
using Connector =
    std::function<Task<ClientResult<tcp::socket>>(dns::SocketAddress address, CancelToken token)>;

// One TCP connection, plain or carrying TLS.
class Link {
public:
  explicit Link(tcp::socket socket);
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // Makes the TLS handshake over the connection; `resume` (when not null)
  // is a session offered for resumption.
  Task<ClientResult<void>> handshake(const dns::TlsConfig& config, std::string_view server_name,
                                     SSL_SESSION* resume);
  // What has arrived, at most `buffer`'s size; 0 at the end of the stream.
  Task<ClientResult<std::size_t>> read_some(std::span<char> buffer);
  // As read_some, but only what can be had without waiting: none when
  // nothing is there yet. Not while an asynchronous read is pending.
  std::optional<ClientResult<std::size_t>> read_ready(std::span<char> buffer);
  Task<ClientResult<void>> write_all(std::string_view bytes);
  // Closes at once; pending operations end with an error. Idempotent.
  void close();
  bool secured() const { return tls_ != nullptr; }
  SSL* ssl() const;
  tcp::socket& socket();

private:
  std::optional<tcp::socket> plain_;
  std::unique_ptr<boost::asio::ssl::stream<tcp::socket>> tls_;
};

// The data connection of one RETR.
class DataStream {
public:
  DataStream(std::unique_ptr<Link> link, std::shared_ptr<int> alive)
      : link_(std::move(link)), alive_(std::move(alive)) {}
  // 0 at the end of the file.
  Task<ClientResult<std::size_t>> read_some(std::span<char> buffer) { return link_->read_some(buffer); }
  std::optional<ClientResult<std::size_t>> read_ready(std::span<char> buffer) {
    return link_->read_ready(buffer);
  }
  // Reads and drops what is still coming for at most `limit`, then closes.
  Task<void> close_draining(std::chrono::nanoseconds limit);
  void close() { link_->close(); }

private:
  std::unique_ptr<Link> link_;
  std::shared_ptr<int> alive_; // the session sees whether the stream is still open
};

class Session {
public:
  Session() = default;
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Takes over a connected TCP stream: with `implicit_tls` the TLS handshake
  // comes first; then the greeting, which must be 220.
  Task<ClientResult<void>> start(tcp::socket socket, std::shared_ptr<const dns::TlsConfig> implicit_tls,
                                 std::string server_name);
  // Connects to `address` through `binding`, then as start().
  Task<ClientResult<void>> connect(dns::BindingRef binding, dns::SocketAddress address,
                                   std::shared_ptr<const dns::TlsConfig> implicit_tls,
                                   std::string server_name);
  // AUTH TLS (234), the handshake, PBSZ 0 (200), PROT P (200); data
  // connections are secured from then on.
  Task<ClientResult<void>> auth_tls(std::shared_ptr<const dns::TlsConfig> config);
  // Secures data connections of a session that has TLS from its first byte.
  void protect_data() { data_tls_ = control_tls_; }

  // Sends one command and reads its reply, whatever its code. A command with
  // CR, LF or NUL is refused before it leaves (unsendable).
  Task<ClientResult<Reply>> raw(std::string command);
  // The same; a code other than `accepted` (or `also`, when not 0) is the
  // `reply` error.
  Task<ClientResult<Reply>> expect(std::string command, std::uint32_t accepted, std::uint32_t also = 0);
  // USER, and PASS when the server asks for it (331); 230 ends the login.
  Task<ClientResult<void>> login(std::string user, std::string password);

  void set_mode(DataMode mode) { mode_ = mode; }
  DataMode mode() const { return mode_; }
  // The connector of passive data connections; none: a plain connect.
  void set_connector(Connector connector) { connector_ = std::move(connector); }
  // The longest wait for the server's connection in active mode.
  void set_active_wait(std::chrono::nanoseconds wait) { active_wait_ = wait; }
  // The offset of the next RETR (REST before it); 0 records nothing.
  void set_restart(std::uint64_t offset) { restart_ = offset ? std::optional(offset) : std::nullopt; }

  // Prepares the data connection as the mode says, sends REST when an offset
  // is recorded, RETR (150 or 125), and hands back the data stream. The
  // end-of-transfer reply is owed from then on.
  Task<ClientResult<std::unique_ptr<DataStream>>> retr(std::string path);
  // Reads the end-of-transfer reply owed since retr (the data stream must be
  // closed or at its end).
  Task<ClientResult<Reply>> finish_transfer();
  bool transfer_pending() const { return transfer_pending_; }

  // Closes every connection of the session at once (the control connection,
  // a data connection being opened, an active-mode listener); pending
  // operations end with an error and the session is broken. Runs on the
  // strand of the task that uses the session.
  void abort();
  // Cut short in the middle of an exchange: never used again.
  bool broken() const { return broken_; }
  const dns::SocketAddress& peer() const { return peer_; }

private:
  Task<ClientResult<Reply>> read_reply();
  Task<ClientResult<void>> send(std::string_view command);
  Task<ClientResult<void>> settle_transfer();
  Task<ClientResult<tcp::socket>> open_passive();
  Task<ClientResult<tcp::socket>> accept_active(tcp::acceptor& acceptor);
  Task<ClientResult<std::unique_ptr<Link>>> secure_data(tcp::socket socket);
  ClientError fail(ClientError error);

  CancelToken stop_;
  std::unique_ptr<Link> control_;
  ReplyReader reader_;
  std::string server_name_;
  std::shared_ptr<const dns::TlsConfig> control_tls_;
  std::shared_ptr<const dns::TlsConfig> data_tls_;
  dns::SocketAddress peer_;
  dns::SocketAddress local_;
  DataMode mode_ = DataMode::passive;
  Connector connector_;
  std::chrono::nanoseconds active_wait_{std::chrono::seconds(30)};
  std::optional<std::uint64_t> restart_;
  bool transfer_pending_ = false;
  std::weak_ptr<int> data_alive_;
  bool broken_ = false;
  // What abort() closes besides the control connection while it is opened.
  tcp::acceptor* pending_acceptor_ = nullptr;
  Link* pending_data_ = nullptr;
};

// The port of a 227 reply ("(h1,h2,h3,h4,p1,p2)"; the address in it is
// never used) and of a 229 reply ("(|||port|)").
std::optional<std::uint16_t> passive_port(std::string_view reply_text);
std::optional<std::uint16_t> extended_passive_port(std::string_view reply_text);

} // namespace tov::ftp
