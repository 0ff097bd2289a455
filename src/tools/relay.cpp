#include "tools/relay.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <openssl/rand.h>

#include <array>
#include <charconv>
#include <chrono>
#include <expected>
#include <list>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/base64.hpp"
#include "base/runtime.hpp"
#include "base/text_case.hpp"
#include "base/time_left.hpp"
#include "base/url.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "engine/dns/dns_lookup.hpp"
#include "engine/dns/resolver.hpp"
#include "engine/http/curlmulti.hpp"
#include "engine/net/net_binding.hpp"
#include "base/thread.hpp"
#include "tools/netsetup.hpp"

namespace tov::tools::relay {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Tested before each read and not per byte: a buffer of exactly 65536 bytes still passes, so
// read_head may hold up to one 4096-byte chunk more.
constexpr std::size_t k_head_limit = 65536;
// Covers a whole head and not a single read. It applies to the client's request and to the answer
// of the user's proxy to CONNECT.
constexpr auto k_head_time = 30s;
// Counts per address: a host with three silent addresses takes about 30 seconds to fail.
constexpr auto k_connect_time = 10s;
// How long a refused client's unread request is taken in after the answer.
constexpr auto k_refuse_drain = 250ms;
constexpr std::string_view k_relay_name = "the network adapter's relay";
constexpr std::string_view k_thread_name = "tov-relay";
constexpr std::string_view k_407 = "HTTP/1.1 407 Proxy Authentication Required\r\n"
                                   "Proxy-Authenticate: Basic realm=\"TOV\"\r\n"
                                   "Content-Length: 0\r\n"
                                   "Connection: close\r\n\r\n";

// What the relay's lookups run on. Made with the relay and never dropped:
// connection threads may still wait on it while the program ends.
struct LookupRuntime {
  // The services rest on an HTTP multi created on this runtime, so the two are kept and handed out
  // together.
  std::unique_ptr<Runtime> runtime;
  dns::Services services;
};

// Set once, by proxy_url, when the accept thread has started. Nothing resets or changes it later,
// so what it holds can be used after slot_mutex is let go.
struct Running {
  RelayAddress address;
  LookupRuntime* lookups = nullptr;
};
std::mutex slot_mutex;
std::optional<Running> slot;

// Expects a blocking socket, since EAGAIN would count as a failure here. send may take only a
// part: of 10000 bytes it may take 6000, and the next turn sends the other 4000. MSG_NOSIGNAL
// makes a closed peer an error return instead of a SIGPIPE, which by default ends the process.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Without this, Nagle's algorithm may hold back small pieces until earlier ones are acknowledged,
// which slows short exchanges. A failure costs only speed, so the result is dropped.
void no_delay(int fd) {
  int one = 1;
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Why no head came: the peer closed first, or anything else (a time-out,
// an error, a head past the limit).
enum class HeadEnd : std::uint8_t { closed, failed };

// Reads up to the end of a head; `rest` gets the bytes after it. Without a
// head, `buffer` keeps what came.
std::expected<std::string, HeadEnd> read_head(int fd, std::string& buffer, std::string& rest,
                                              Clock::time_point deadline) {
  while (true) {
    // The search starts at the front each time because the four bytes may be split over two reads.
    std::size_t end = buffer.find("\r\n\r\n");
    if (end != std::string::npos) {
      // The head keeps its blank line. The bytes after it have already left the socket, so the
      // caller must pass `rest` on itself or the start of a body or tunnel is lost.
      rest = buffer.substr(end + 4);
      return buffer.substr(0, end + 4);
    }
    if (buffer.size() > k_head_limit)
      return std::unexpected(HeadEnd::failed);
    // Worked out anew on each turn from one fixed deadline, so a peer that sends a byte at a time
    // gets no extra time.
    const int left = milliseconds_left(deadline);
    if (left == 0)
      return std::unexpected(HeadEnd::failed);
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, left);
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      return std::unexpected(HeadEnd::failed);
    char chunk[4096];
    ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return std::unexpected(got == 0 ? HeadEnd::closed : HeadEnd::failed);
    buffer.append(chunk, static_cast<std::size_t>(got));
  }
}

// The message serves as both the reason phrase and the body. Control characters become spaces,
// because a line break in it would otherwise end the status line early and turn the remainder into
// headers.
void send_error(int fd, int status, std::string_view message) {
  std::string safe;
  std::size_t count = 0;
  // The limit of 200 counts code points while Content-Length below counts bytes: 200 two-byte
  // letters give a length of 400.
  for (std::size_t i = 0; i < message.size() && count < 200;) {
    auto decoded = utf8::decode(message, i);
    char32_t c = decoded.code_point;
    if (c < 32 || (c >= 127 && c <= 159))
      safe += ' ';
    else
      safe.append(message.substr(i, decoded.length));
    // A decoded length of 0 still moves on by one byte, or the loop would stay at the same place.
    i += decoded.length ? decoded.length : 1;
    ++count;
  }
  std::string answer =
      fmt::format("HTTP/1.1 {} {}\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: "
                  "{}\r\nConnection: close\r\n\r\n{}",
                  status, safe, safe.size(), safe);
  (void)write_all(fd, answer);
}

// Answers a client whose request was not read: what it still sends is taken
// in for a moment, so that closing with it unread does not reset the
// connection before the answer is read.
void refuse(int fd, std::string_view message) {
  send_error(fd, 503, message);
  ::shutdown(fd, SHUT_WR);
  // One deadline for all reads: this runs on the accept loop's thread, so a client that keeps
  // sending must not hold up the next ones for longer.
  const auto deadline = Clock::now() + k_refuse_drain;
  char chunk[4096];
  while (const int left = milliseconds_left(deadline)) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, left) <= 0 || ::recv(fd, chunk, sizeof chunk, 0) <= 0)
      break;
  }
}

// Connects to one address within the time limit, bound as the binding says.
std::expected<UniqueFd, std::string> connect_one(const sockaddr* address, socklen_t length,
                                                 const net::AdapterBinding& binding) {
  char text[INET6_ADDRSTRLEN] = {};
  std::uint16_t port = 0;
  if (address->sa_family == AF_INET) {
    auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    port = ntohs(v4->sin_port);
  } else {
    auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    port = ntohs(v6->sin6_port);
  }
  std::string printed =
      address->sa_family == AF_INET6 ? fmt::format("[{}]:{}", text, port) : fmt::format("{}:{}", text, port);
  boost::system::error_code parse_error;
  net::IpAddress ip = boost::asio::ip::make_address(text, parse_error);
  // There are two layers here: an error ends the attempt, while an empty value means that the
  // socket is left untied.
  auto bound = net::bind_for(binding, ip);
  if (!bound)
    return std::unexpected(net::adapter_error_text(bound.error()));
  // Non-blocking, so that connect returns at once and the poll below can set the time limit
  // instead of the system's much longer one.
  UniqueFd fd(::socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid())
    return std::unexpected(Error::from_errno("socket").message());
  // Must come before connect, which is when the route and the source address are settled.
  if (*bound)
    if (auto tied = net::bind_to_adapter(**bound, fd.get(), address->sa_family); !tied)
      return std::unexpected(tied.error().message());
  if (::connect(fd.get(), address, length) != 0) {
    if (errno != EINPROGRESS)
      return std::unexpected(Error::from_errno("connect").message());
    auto deadline = Clock::now() + k_connect_time;
    while (true) {
      const int left = milliseconds_left(deadline);
      if (left == 0)
        return std::unexpected(fmt::format("{} didn't answer", printed));
      pollfd p{fd.get(), POLLOUT, 0};
      int ready = ::poll(&p, 1, left);
      if (ready < 0 && errno == EINTR)
        continue;
      if (ready == 0)
        return std::unexpected(fmt::format("{} didn't answer", printed));
      // poll reports a refused connection as ready too, so only SO_ERROR tells success from
      // failure.
      int error = 0;
      socklen_t size = sizeof error;
      ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size);
      if (error != 0)
        return std::unexpected(Error::from_errno(error, "connect").message());
      break;
    }
  }
  // Back to blocking for the plain copies.
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

LookupRuntime* lookup_runtime() {
  // Only the read of the pointer needs the lock; the runtime behind it is not freed, so the caller
  // may go on using it afterwards.
  std::lock_guard lock(slot_mutex);
  return slot ? slot->lookups : nullptr;
}

// The host's addresses by the user's DNS choice, only those the adapter can
// reach; an IP literal stands for itself.
std::expected<std::vector<dns::IpAddress>, std::string> resolve(const std::string& host, std::uint16_t port,
                                                                const Settings& settings) {
  LookupRuntime* lookups = lookup_runtime();
  if (!lookups)
    return std::unexpected(fmt::format("{} has no address", host));
  // Blocks this connection's own thread until the lookup ends. The answer has two layers: an empty
  // outer one gets the general text below, and an inner error brings its own.
  auto answer = lookups->runtime->block_on(dns::resolve_host(
      settings.dns, host, port, {}, net::dns_binding(settings.adapter), CancelToken{}, lookups->services));
  if (!answer)
    return std::unexpected(fmt::format("{} has no address", host));
  if (!*answer)
    return std::unexpected(dns::lookup_error_text(answer->error()));
  return std::move(**answer);
}

std::expected<UniqueFd, std::string> connect_host(const std::string& host, std::uint16_t port,
                                                  const Settings& settings) {
  auto addresses = resolve(host, port, settings);
  if (!addresses)
    return std::unexpected(addresses.error());
  // This text stands only when the list is empty; each failed address replaces it with its own.
  std::expected<UniqueFd, std::string> result = std::unexpected(fmt::format("{} has no address", host));
  // One after another in the order of the lookup, and the first that connects wins. When all fail,
  // the caller sees the reason of the last one.
  for (const dns::IpAddress& ip : *addresses) {
    dns::SocketAddress endpoint(ip, port);
    auto made = connect_one(endpoint.data(), static_cast<socklen_t>(endpoint.size()), settings.adapter);
    if (made)
      return made;
    result = std::unexpected(made.error());
  }
  return result;
}

// These headers speak of one connection only, so they are dropped in both directions and the relay
// writes its own "Connection: close". Transfer-Encoding is not among them: bodies pass through
// unchanged, so the header that tells their framing must stay.
bool is_hop_header(std::string_view name) {
  return text::ascii_iequals(name, "connection") || text::ascii_iequals(name, "keep-alive") ||
         text::ascii_iequals(name, "proxy-connection");
}

// "HTTP/1.1 206 Partial Content" gives 206. A line without a number gives 0, which
// AnswerHeads::take treats like a final answer.
std::uint16_t status_of(std::string_view head) {
  std::string_view first = head.substr(0, head.find("\r\n"));
  std::size_t space = first.find(' ');
  std::uint16_t status = 0;
  if (space != std::string_view::npos) {
    std::string_view code = first.substr(space + 1);
    code = code.substr(0, code.find(' '));
    std::from_chars(code.data(), code.data() + code.size(), status);
  }
  return status;
}

// The final head without its hop-by-hop headers, saying "Connection: close".
std::string final_head(std::string_view head) {
  std::string text = utf8::sanitized(head);
  // Takes off the blank line that ends the head; left in, it would end the head before the
  // "Connection: close" added below.
  while (text.ends_with("\r\n"))
    text.resize(text.size() - 2);
  std::string out;
  std::size_t start = 0;
  bool first_line = true;
  while (start <= text.size()) {
    std::size_t end = text.find("\r\n", start);
    std::string_view line =
        std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The first line is kept whatever it holds. After it, "Keep-Alive: timeout=5" is dropped and
    // "Content-Length: 3" stays; a line without a colon is compared as a whole.
    std::string_view name = text::trim(line.substr(0, line.find(':')));
    if (first_line || !is_hop_header(name)) {
      out.append(line);
      out += "\r\n";
    }
    first_line = false;
    if (end == std::string::npos)
      break;
    start = end + 2;
  }
  out += "Connection: close\r\n\r\n";
  return out;
}

// What the client gets of the target's answer to a plain request: 1xx heads
// pass unchanged, the final head loses its hop-by-hop headers, and what
// follows it (or a 101's head) passes as it comes.
class AnswerHeads {
public:
  // Appends to `out` what the client gets for `bytes`; false when the
  // connection ends with nothing more (a head past the limit).
  bool take(std::string_view bytes, std::string& out) {
    if (passing_) {
      out.append(bytes);
      return true;
    }
    buffer_.append(bytes);
    // One read may bring several heads, such as a 100 and the 200 behind it, so the loop goes on
    // until a final head is found or the buffer holds no whole one.
    while (!passing_) {
      const std::size_t end = buffer_.find("\r\n\r\n");
      if (end == std::string::npos)
        return buffer_.size() <= k_head_limit;
      const std::string head = buffer_.substr(0, end + 4);
      buffer_.erase(0, end + 4);
      const std::uint16_t status = status_of(head);
      // A 101 is left out because it ends the HTTP exchange: its Connection and Upgrade headers
      // must reach the client, and what follows is another protocol.
      if (status >= 100 && status < 200 && status != 101) {
        out += head;
        continue;
      }
      out += status == 101 ? head : final_head(head);
      // Bytes read along with the head are the start of the body. Emptying the buffer here also
      // leaves nothing that could be sent twice.
      out += std::exchange(buffer_, {});
      passing_ = true;
    }
    return true;
  }
  // A target that closed before its final head: the client gets what came
  // after the last whole head, as it came.
  std::string unfinished() { return passing_ ? std::string() : std::exchange(buffer_, {}); }

private:
  // What came since the last whole head; it stays empty once passing_ is set.
  std::string buffer_;
  bool passing_ = false;
};

// Sends what `pending` holds as far as the socket takes it now; false on
// an error.
bool send_some(int fd, std::string& pending) {
  // The sockets are blocking, so MSG_DONTWAIT is what keeps a slow receiver from stalling the
  // other direction. What is not taken stays at the front of `pending` for the next POLLOUT.
  while (!pending.empty()) {
    ssize_t n = ::send(fd, pending.data(), pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      return true;
    if (n <= 0)
      return false;
    pending.erase(0, static_cast<std::size_t>(n));
  }
  return true;
}

// Copies both ways until the target's side ends; the target's bytes pass
// through `answer` when one is given. One thread carries both ways, and each
// way waits only for its own receiver: a side is read again once what came
// from it has been passed on, so a target that does not read yet never holds
// up its answer (nor a request's body the answer).
void pump(int client, int target, AnswerHeads* answer = nullptr) {
  bool client_open = true;  // the client may still send
  bool target_open = true;  // the target may still send
  bool target_shut = false; // the target's sending side was shut down
  std::string to_target, to_client;
  char buffer[16384];
  while (true) {
    // The client's end of sending is handed on only after its last bytes have gone out, since
    // nothing can be sent after SHUT_WR. The flag makes this happen once.
    if (!client_open && to_target.empty() && !target_shut) {
      ::shutdown(target, SHUT_WR);
      target_shut = true;
    }
    // The end of the target's side ends the whole connection, even if the client could still send,
    // but not before the client has got all that is waiting.
    if (!target_open && to_client.empty()) {
      ::shutdown(client, SHUT_WR);
      return;
    }
    // A side is asked for input only while nothing that came from it is still waiting. This bounds
    // both buffers: to_target holds at most one read of 16384 bytes.
    const short client_events = static_cast<short>((client_open && to_target.empty() ? POLLIN : 0) |
                                                   (to_client.empty() ? 0 : POLLOUT));
    const short target_events = static_cast<short>((target_open && to_client.empty() ? POLLIN : 0) |
                                                   (to_target.empty() ? 0 : POLLOUT));
    pollfd p[2] = {{client, client_events, 0}, {target, target_events, 0}};
    // No time limit: a quiet connection stays until a side ends or fails, or end_open_connections
    // shuts its sockets down.
    int ready = ::poll(p, 2, -1);
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready < 0)
      return;
    // poll reports POLLHUP and POLLERR without being asked, so the test of client_events keeps
    // this from reading while earlier bytes still wait. recv then tells whether it was data, the
    // end or an error.
    if ((client_events & POLLIN) && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t got = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got > 0)
        to_target.append(buffer, static_cast<std::size_t>(got));
      else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
        client_open = false;
    }
    if ((target_events & POLLIN) && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t got = ::recv(target, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got > 0) {
        std::string_view came(buffer, static_cast<std::size_t>(got));
        // A tunnel has no `answer` and its bytes pass as they are. Otherwise take may hold bytes
        // back until a head is whole, which leaves to_client empty, so the target is read again.
        if (!answer)
          to_client.append(came);
        else if (!answer->take(came, to_client))
          return;
      } else if (got == 0) {
        if (answer)
          to_client += answer->unfinished();
        target_open = false;
      } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        return;
      }
    }
    // A failed copy to the target ends that way only; one to the client
    // ends the connection.
    if ((target_events & POLLOUT) && (p[1].revents & (POLLOUT | POLLHUP | POLLERR)) &&
        !send_some(target, to_target)) {
      // With nothing left to send and the client's way closed, the next turn shuts down the
      // target's sending side, while its answer can still come in.
      to_target.clear();
      client_open = false;
    }
    if ((client_events & POLLOUT) && (p[0].revents & (POLLOUT | POLLHUP | POLLERR)) &&
        !send_some(client, to_client))
      return;
  }
}

struct Upstream {
  // Without brackets when it is an IPv6 address; serve_connection adds them again where it prints
  // the host with its port.
  std::string host;
  std::uint16_t port = 0;
};

// The user's proxy for this connection, when one applies.
std::optional<proxy::Manual> user_proxy(const proxy::ProxyChoice& choice, bool tunnel) {
  // A tunnel goes by the https flag and a plain request by the http flag. Without a manual proxy
  // that has the flag set, the connection goes straight to the target.
  if (auto* manual = std::get_if<proxy::Manual>(&choice))
    if (tunnel ? manual->https : manual->http)
      return *manual;
  return std::nullopt;
}

// The relayed connections that are open. A change of the adapter ends them
// all, so that the helper's next connection goes out through the new one.
std::mutex open_mutex;
// Call only with open_mutex held, and hold it for as long as the list is used.
std::list<std::pair<int, int>>& open_connections() {
  static auto* open = new std::list<std::pair<int, int>>; // never destroyed: threads may still leave
  return *open;
}

// Keeps a connection in the open list while it relays; it leaves the list
// before its sockets are closed, so no socket number is reused meanwhile.
class OpenConnection {
public:
  OpenConnection(int client, int server) {
    std::lock_guard lock(open_mutex);
    at_ = open_connections().emplace(open_connections().end(), client, server);
  }
  // A copy would hold the same iterator, and the second destructor would erase an entry that is
  // already gone.
  OpenConnection(const OpenConnection&) = delete;
  OpenConnection& operator=(const OpenConnection&) = delete;
  ~OpenConnection() {
    std::lock_guard lock(open_mutex);
    open_connections().erase(at_);
  }

private:
  // Stays valid while other connections come and go, because erasing from a std::list leaves the
  // iterators to other entries alone.
  std::list<std::pair<int, int>>::iterator at_;
};

// User "a" with password "b" gives "Basic YTpi".
std::string basic_login(const proxy::Credentials& login) {
  return "Basic " + base64::encode(login.user + ":" + login.password);
}

// Owns the client's socket, which closes when this returns. It reads one request head per
// connection, which is why a plain request and its final answer are both marked "Connection:
// close".
void serve_connection(UniqueFd client) {
  no_delay(client.get());
  std::string buffer, rest;
  auto head_text = read_head(client.get(), buffer, rest, Clock::now() + k_head_time);
  if (!head_text)
    return;
  std::optional<RequestHead> head = utf8::is_valid(*head_text) ? parse_head(*head_text) : std::nullopt;
  if (!head)
    return send_error(client.get(), 400, "Bad Request");
  // The accept thread can run before proxy_url has filled the slot, but proxy_url holds this lock
  // until it has, so the slot is set once the lock is gained. The reference may outlive the lock
  // because the token does not change afterwards.
  const std::string& password = []() -> const std::string& {
    std::lock_guard lock(slot_mutex);
    return slot->address.token;
  }();
  // Comes before the target is looked at, so a client without the token causes no lookup and no
  // outgoing connection.
  if (!authorized(*head, password)) {
    (void)write_all(client.get(), k_407);
    return;
  }
  bool tunnel = text::ascii_iequals(head->method, "CONNECT");
  Upstream target;
  std::optional<url::Url> address;
  if (tunnel) {
    // The last colon, because an IPv6 host has colons of its own: "[::1]:443" splits into "[::1]"
    // and "443", and the loops below reduce the host to "::1".
    std::size_t colon = head->target.rfind(':');
    if (colon == std::string::npos)
      return send_error(client.get(), 400, "Bad Request");
    std::string_view port_text = std::string_view(head->target).substr(colon + 1);
    // from_chars takes no plus sign, so one is removed first and "+443" reads as 443.
    if (port_text.starts_with('+'))
      port_text.remove_prefix(1);
    unsigned port = 0;
    auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    std::string host = head->target.substr(0, colon);
    while (host.starts_with('['))
      host.erase(0, 1);
    while (host.ends_with(']'))
      host.pop_back();
    // Comparing `end` with the end of the text refuses a port such as "443x", of which from_chars
    // would read only the digits.
    if (port_text.empty() || error != std::errc() || end != port_text.data() + port_text.size() ||
        port == 0 || port > 65535 || host.empty() || host.find_first_of("/ @") != std::string::npos)
      return send_error(client.get(), 400, "Bad Request");
    target = {host, static_cast<std::uint16_t>(port)};
  } else {
    auto parsed = url::Url::parse(head->target);
    if (!parsed || parsed->scheme() != "http" || !parsed->host_str())
      return send_error(client.get(), 400, "Bad Request");
    target = {std::string(*parsed->host_str()), parsed->port_or_known_default().value_or(80)};
    if (target.host.starts_with('['))
      target.host = target.host.substr(1, target.host.size() - 2);
    // Set only for plain requests. The tunnel branch below returns before anything reads it.
    address = std::move(*parsed);
  }

  // Taken once, so the whole connection goes by the same choices; a change of settings applies to
  // connections made after it.
  Settings settings = current_settings();
  std::optional<proxy::Manual> via = user_proxy(settings.proxy, tunnel);
  std::expected<UniqueFd, std::string> upstream = std::unexpected(std::string());
  // With a proxy, only the proxy's own host is looked up here. The target's name is passed on as
  // text for the proxy to resolve.
  if (via) {
    auto proxy_address = url::Url::parse(via->url);
    if (!proxy_address || !proxy_address->host_str())
      return send_error(client.get(), 502, "the proxy's address does not read");
    upstream = connect_host(std::string(*proxy_address->host_str()),
                            proxy_address->port_or_known_default().value_or(8080), settings);
  } else {
    upstream = connect_host(target.host, target.port, settings);
  }
  if (!upstream)
    return send_error(client.get(), 502, upstream.error());
  int server = upstream->get();
  no_delay(server);
  // Declared after both sockets and so destroyed before them, which keeps to the order that
  // OpenConnection needs.
  OpenConnection open(client.get(), server);

  // Host "::1" with port 443 gives "[::1]:443"; without the brackets the port could not be told
  // from the address.
  std::string authority = target.host.find(':') != std::string::npos
                              ? fmt::format("[{}]:{}", target.host, target.port)
                              : fmt::format("{}:{}", target.host, target.port);
  if (tunnel) {
    if (via) {
      std::string ask = fmt::format("CONNECT {0} HTTP/1.1\r\nHost: {0}\r\n", authority);
      if (via->credentials)
        ask += fmt::format("Proxy-Authorization: {}\r\n", basic_login(*via->credentials));
      ask += "\r\n";
      std::string answer_buffer, after;
      if (!write_all(server, ask))
        return;
      auto answer = read_head(server, answer_buffer, after, Clock::now() + k_head_time);
      // Any 2xx status opens the tunnel. The proxy's head itself is not passed on; the client gets
      // the relay's own 200 line instead.
      if (!answer || !(answer->starts_with("HTTP/1.1 2") || answer->starts_with("HTTP/1.0 2")))
        return send_error(client.get(), 502, "the proxy refused the tunnel");
      if (!after.empty() && !write_all(client.get(), after))
        return;
    }
    // `rest` is what the client sent right behind its CONNECT head. read_head already took it from
    // the socket, so pump would not see it.
    if (!write_all(client.get(), "HTTP/1.1 200 Connection established\r\n\r\n") || !write_all(server, rest))
      return;
    pump(client.get(), server);
    return;
  }

  std::string request_target(address->path());
  if (auto query = address->query())
    request_target += fmt::format("?{}", *query);
  if (via) {
    url::Url absolute = *address;
    absolute.set_fragment("");
    request_target = absolute.serialize();
    // Setting an empty fragment may still leave a bare "#" at the end, and a request target has no
    // fragment.
    if (auto hash = request_target.find('#'); hash != std::string::npos)
      request_target.resize(hash);
  }
  std::string out = fmt::format("{} {} {}\r\n", head->method, request_target, head->version);
  bool has_host = false;
  // The client's Proxy-Authorization holds the relay's own token, so it must not travel on to the
  // target or the user's proxy. The other headers keep their order and repeats.
  for (const auto& [name, value] : head->headers) {
    if (text::ascii_iequals(name, "proxy-authorization") || is_hop_header(name))
      continue;
    has_host = has_host || text::ascii_iequals(name, "host");
    out += fmt::format("{}: {}\r\n", name, value);
  }
  // HTTP/1.1 requires a Host header, so one is made from the address; the port appears only if the
  // address names one.
  if (!has_host)
    out += address->port() ? fmt::format("Host: {}:{}\r\n", *address->host_str(), *address->port())
                           : fmt::format("Host: {}\r\n", *address->host_str());
  if (via && via->credentials)
    out += fmt::format("Proxy-Authorization: {}\r\n", basic_login(*via->credentials));
  out += "Connection: close\r\n\r\n";
  // `rest` is the start of the request body, already read together with the head. pump copies what
  // follows.
  if (!write_all(server, out) || !write_all(server, rest))
    return;
  AnswerHeads answer;
  pump(client.get(), server, &answer);
}

bool is_loopback(const sockaddr_storage& peer) {
  if (peer.ss_family == AF_INET)
    return (ntohl(reinterpret_cast<const sockaddr_in&>(peer).sin_addr.s_addr) >> 24) == 127;
  if (peer.ss_family == AF_INET6)
    return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr);
  return false;
}

void accept_loop(UniqueFd listener) {
  while (true) {
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    int fd = ::accept4(listener.get(), reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
    if (fd < 0) {
      // An error such as running out of descriptors may last and return at once each time; the
      // pause keeps the loop from using up a processor meanwhile.
      if (errno != EINTR)
        std::this_thread::sleep_for(50ms);
      continue;
    }
    UniqueFd client(fd);
    if (!is_loopback(peer))
      continue;
    // The loop gives up the socket before the thread starts, so that only one of the two ever
    // closes it.
    auto started = start_thread({.name = std::string(k_thread_name)},
                                          [fd = client.release()] { serve_connection(UniqueFd(fd)); });
    if (!started) {
      // The work never ran: the socket is still this loop's to answer.
      UniqueFd refused(fd);
      refuse(refused.get(),
             fmt::format("the relay has no thread for this connection: {}", started.error().message()));
      continue;
    }
    // Nothing waits for these threads, so what they share must last until the process ends.
    started->detach();
  }
}

} // namespace

void end_open_connections() {
  // While this lock is held no OpenConnection can leave the list, so its sockets are still open
  // and each number names the right one.
  std::lock_guard lock(open_mutex);
  // Shut down, not closed: each connection's own reads and writes then end,
  // and it closes its sockets itself.
  for (const auto& [client, server] : open_connections()) {
    ::shutdown(client, SHUT_RDWR);
    ::shutdown(server, SHUT_RDWR);
  }
}

Result<UniqueFd> listen_loopback() {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid())
    return std::unexpected(Error::from_errno("socket"));
  // sin_port stays 0, which lets the system pick a free port; proxy_url asks for it afterwards.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return std::unexpected(Error::from_errno("bind"));
  if (::listen(fd.get(), 128) != 0)
    return std::unexpected(Error::from_errno("listen"));
  return fd;
}

Settings current_settings() {
  return {adapter_binding(), proxy_choice(), dns_choice()};
}

std::optional<RequestHead> parse_head(std::string_view text) {
  // Without this the blank line at the end would be taken for a header without a colon, and the
  // whole head would be refused.
  while (text.ends_with("\r\n"))
    text.remove_suffix(2);
  std::vector<std::string_view> lines;
  while (true) {
    std::size_t end = text.find("\r\n");
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos)
      break;
    text.remove_prefix(end + 2);
  }
  RequestHead head;
  std::string_view first = lines.front();
  std::vector<std::string_view> parts;
  // Splits at each single space, so "GET  / HTTP/1.1" with two spaces gives four parts and is
  // refused below.
  while (true) {
    std::size_t space = first.find(' ');
    parts.push_back(first.substr(0, space));
    if (space == std::string_view::npos)
      break;
    first.remove_prefix(space + 1);
  }
  if (parts.size() != 3 || parts[0].empty() || parts[1].empty() || !parts[2].starts_with("HTTP/1."))
    return std::nullopt;
  head.method = parts[0];
  head.target = parts[1];
  head.version = parts[2];
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // The first colon divides, so "Host: example.org:80" keeps "example.org:80" as its value. One
    // line without a colon refuses the whole head.
    std::size_t colon = lines[i].find(':');
    if (colon == std::string_view::npos)
      return std::nullopt;
    head.headers.emplace_back(std::string(text::trim(lines[i].substr(0, colon))),
                              std::string(text::trim(lines[i].substr(colon + 1))));
  }
  return head;
}

bool authorized(const RequestHead& head, std::string_view password) {
  // The first Proxy-Authorization header decides, and later ones are not looked at. Without any
  // the answer is no.
  for (const auto& [name, value] : head.headers) {
    if (!text::ascii_iequals(name, "proxy-authorization"))
      continue;
    std::size_t space = value.find(' ');
    if (space == std::string::npos || !text::ascii_iequals(std::string_view(value).substr(0, space), "basic"))
      return false;
    auto decoded = base64::decode(std::string_view(value).substr(space + 1));
    if (!decoded)
      return false;
    std::size_t colon = decoded->find(':');
    if (colon == std::string::npos)
      return false;
    // Only what follows the first colon is compared; the user name before it plays no part.
    std::string_view given = std::string_view(*decoded).substr(colon + 1);
    if (given.size() != password.size())
      return false;
    // Gathers the differences of all bytes instead of stopping at the first, so the time taken
    // does not tell how much of the token matched. For 'a' against 'b' the XOR is 3, and `differ`
    // stays nonzero from then on.
    unsigned char differ = 0;
    for (std::size_t i = 0; i < given.size(); ++i)
      differ |= static_cast<unsigned char>(given[i] ^ password[i]);
    return differ == 0;
  }
  return false;
}

std::expected<RelayAddress, proc::RunError> proxy_url() {
  // Held for the whole start, so two first callers can't make two relays, and connection threads
  // wait until the slot is filled. A failure leaves the slot empty, and the next call tries again.
  std::lock_guard lock(slot_mutex);
  if (slot)
    return slot->address;
  auto fail = [](std::string text) {
    return std::unexpected(proc::RunError::start(std::string(k_relay_name), std::move(text)));
  };
  auto listener = listen_loopback();
  if (!listener)
    return fail(listener.error().message());
  sockaddr_in bound{};
  socklen_t size = sizeof bound;
  if (::getsockname(listener->get(), reinterpret_cast<sockaddr*>(&bound), &size) != 0)
    return fail(Error::from_errno("getsockname").message());
  // 18 random bytes become 36 hex digits, which need no escaping inside the URL below.
  std::array<unsigned char, 18> random{};
  if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1)
    return fail("no random numbers");
  RelayAddress address;
  address.token = ascii::encode_hex(random);
  address.port = ntohs(bound.sin_port);
  address.url = fmt::format("http://tov:{}@127.0.0.1:{}", address.token, address.port);
  auto runtime = Runtime::create({.task_threads = 2, .blocking_threads = 2});
  if (!runtime)
    return fail(runtime.error().message());
  auto multi = http::CurlMulti::create(**runtime);
  if (!multi)
    return fail("no HTTP client for DNS over HTTPS");
  auto lookups = std::make_unique<LookupRuntime>();
  lookups->services = dns::resolver_options_on(std::move(*multi)).services;
  lookups->runtime = std::move(*runtime);
  // The thread takes the listener over by its number. If it does not start, the branch below takes
  // the number back so that the socket gets closed.
  const int listening = listener->release();
  auto accepting = start_thread({.name = std::string(k_thread_name)},
                                          [listening] { accept_loop(UniqueFd(listening)); });
  if (!accepting) {
    UniqueFd closed(listening);
    return fail(accepting.error().message());
  }
  accepting->detach();
  // Filled only now that nothing can fail any more. release() gives the lookup runtime up for
  // good, as the detached threads may use it until the process ends.
  slot = Running{address, lookups.release()};
  return address;
}

} // namespace tov::tools::relay
