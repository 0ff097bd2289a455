#include "engine/http/transfer.hpp"

#include <algorithm>
#include <cstring>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/decimal.hpp"
#include "engine/http/curl_options.hpp"
#include "engine/http/curlmulti.hpp"

namespace tov::http {
namespace {

using Clock = std::chrono::steady_clock;

// Resumes a suspended task on its own executor, never on the caller's.
template <class Handler> void resume_handler(Handler handler) {
  auto executor = asio::get_associated_executor(handler);
  asio::post(executor, std::move(handler));
}

HttpVersion parse_version(std::string_view text) {
  if (text == "1.1")
    return HttpVersion::http1_1;
  if (text == "2" || text == "2.0")
    return HttpVersion::http2;
  if (text == "1.0")
    return HttpVersion::http1_0;
  if (text == "3")
    return HttpVersion::http3;
  return HttpVersion::unknown;
}

// The body's length as the head announces it: every Content-Length value
// (a field may list the same value again, comma-separated) a plain decimal
// number, all of them the same. Anything else breaks the answer's framing
// (RFC 9112 6.3): libcurl would read "1e3" as 1 and "12a" as 12 and cut the
// body there, so such an answer is refused whole. A Transfer-Encoding
// overrides any Content-Length.
std::expected<std::optional<std::uint64_t>, std::string> announced_length(const HeaderMap& headers) {
  if (headers.contains("Transfer-Encoding"))
    return std::nullopt;
  std::optional<std::uint64_t> length;
  for (std::string_view field : headers.get_all("Content-Length")) {
    for (;;) {
      const auto comma = field.find(',');
      auto parsed = decimal::parse(trim_ows(field.substr(0, comma)));
      if (!parsed)
        return std::unexpected(std::string("the answer's Content-Length is not a decimal number"));
      if (length && *length != *parsed)
        return std::unexpected(std::string("the answer has Content-Length values that differ"));
      length = parsed;
      if (comma == std::string_view::npos)
        break;
      field.remove_prefix(comma + 1);
    }
  }
  return length;
}

// What the body's size may be, once the head passed announced_length.
SizeHint size_hint_of(const ResponseHead& head, std::optional<std::uint64_t> length, bool head_only) {
  if (head_only || head.status == 204 || head.status == 304 || head.status < 200)
    return {0, 0};
  if (!length)
    return {};
  return {*length, *length};
}

std::optional<asio::ip::tcp::endpoint> remote_of(CURL* easy) {
  char* ip = nullptr;
  long port = 0;
  if (curl_easy_getinfo(easy, CURLINFO_PRIMARY_IP, &ip) != CURLE_OK || !ip || !*ip)
    return std::nullopt;
  if (curl_easy_getinfo(easy, CURLINFO_PRIMARY_PORT, &port) != CURLE_OK || port <= 0 || port > 65535)
    return std::nullopt;
  boost::system::error_code error;
  auto address = asio::ip::make_address(ip, error);
  if (error)
    return std::nullopt;
  return asio::ip::tcp::endpoint(address, static_cast<unsigned short>(port));
}

} // namespace

Transfer::Transfer(std::shared_ptr<CurlMulti> multi, std::shared_ptr<const void> keep_alive,
                   TransferOptions options, CURL* easy)
    : multi_(std::move(multi)), keep_alive_(std::move(keep_alive)), options_(std::move(options)),
      easy_(easy) {}

std::expected<std::shared_ptr<Transfer>, HttpError> Transfer::create(std::shared_ptr<CurlMulti> multi,
                                                                     std::shared_ptr<const void> keep_alive,
                                                                     TransferOptions options) {
  if (!multi)
    return std::unexpected(HttpError(HttpErrorKind::builder, {"no network runtime"}));
  if (auto ready = multi->ready(); !ready)
    return std::unexpected(ready.error());
  CURL* easy = curl_easy_init();
  if (!easy)
    return std::unexpected(HttpError(HttpErrorKind::builder, {"libcurl could not make a transfer"}));
  CurlMulti* raw_multi = multi.get();
  std::shared_ptr<Transfer> transfer(
      new Transfer(std::move(multi), std::move(keep_alive), std::move(options), easy));
  Transfer* self = transfer.get();
  EasyOptions set_up(easy);
  set_up.set(CURLOPT_PRIVATE, self);
  set_up.set(CURLOPT_ERRORBUFFER, self->error_buffer_);
  set_up.set(CURLOPT_NOSIGNAL, 1L);
  set_up.set(CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  set_up.set(CURLOPT_HEADERDATA, self);
  set_up.set(CURLOPT_WRITEFUNCTION, &Transfer::on_write);
  set_up.set(CURLOPT_WRITEDATA, self);
  set_up.set(CURLOPT_PREREQFUNCTION, &Transfer::on_prereq);
  set_up.set(CURLOPT_PREREQDATA, self);
  set_up.set(CURLOPT_OPENSOCKETFUNCTION, &Transfer::on_open_socket);
  set_up.set(CURLOPT_OPENSOCKETDATA, self);
  set_up.set(CURLOPT_CLOSESOCKETFUNCTION, &CurlMulti::close_socket);
  set_up.set(CURLOPT_CLOSESOCKETDATA, raw_multi);
  if (self->options_.head_only)
    set_up.set(CURLOPT_NOBODY, 1L);
  if (auto set = set_up.result(); !set)
    return std::unexpected(set.error());
  raw_multi->track(transfer);
  return transfer;
}

Transfer::~Transfer() {
  // Never inside the multi here: the multi holds a transfer while it runs.
  curl_easy_cleanup(easy_);
  for (curl_slist* list : lists_)
    curl_slist_free_all(list);
}

void Transfer::hold(curl_slist* list) {
  if (list)
    lists_.push_back(list);
}

void Transfer::hold(std::shared_ptr<const void> data) {
  held_.push_back(std::move(data));
}

bool Transfer::start() {
  auto self = shared_from_this();
  return multi_->post([self] { self->multi_->add(self); });
}

// ---- reading side ----------------------------------------------------------

template <class Ready> Task<void> Transfer::wait_until(Ready ready) {
  auto initiation = [this, &ready](auto handler) {
    std::unique_lock lock(mutex_);
    if (ready()) {
      lock.unlock();
      resume_handler(std::move(handler));
      return;
    }
    waiter_ = [handler = std::move(handler)]() mutable { resume_handler(std::move(handler)); };
  };
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(initiation, asio::use_awaitable);
}

void Transfer::wake(std::unique_lock<std::mutex>& lock) {
  deferred_since_.reset();
  if (!waiter_)
    return;
  auto waiter = std::exchange(waiter_, nullptr);
  lock.unlock();
  waiter();
}

Registration Transfer::stop_on(CancelToken& token) {
  auto on_stop = [weak = weak_from_this()] {
    if (auto alive = weak.lock())
      alive->request_stop(HttpError(HttpErrorKind::cancelled));
  };
  return token.on_stop(std::move(on_stop));
}

Task<std::expected<ResponseHead, HttpError>> Transfer::wait_head(CancelToken token) {
  HttpError cancelled(HttpErrorKind::cancelled);
  if (token.stopped()) {
    request_stop(cancelled);
    co_return std::unexpected(cancelled);
  }
  auto self = shared_from_this();
  Registration registration = stop_on(token);
  auto ready = [this] { return phase_ != Phase::waiting; };
  co_await wait_until(ready);
  registration.reset();
  if (token.stopped())
    co_return std::unexpected(cancelled);
  std::lock_guard lock(mutex_);
  if (head_) {
    ResponseHead head = std::move(*head_);
    head_.reset();
    co_return head;
  }
  co_return std::unexpected(error_.value_or(HttpError(HttpErrorKind::send, {"the answer has no head"})));
}

Task<std::expected<std::optional<Bytes>, HttpError>> Transfer::next_chunk(CancelToken token) {
  HttpError cancelled(HttpErrorKind::cancelled);
  if (token.stopped()) {
    request_stop(cancelled);
    co_return std::unexpected(cancelled);
  }
  auto self = shared_from_this();
  Registration registration = stop_on(token);
  auto ready = [this] { return !buffer_.empty() || phase_ == Phase::ended; };
  co_await wait_until(ready);
  registration.reset();
  if (token.stopped())
    co_return std::unexpected(cancelled);

  std::unique_lock lock(mutex_);
  if (error_ && error_->is_cancelled())
    co_return std::unexpected(*error_);
  if (!buffer_.empty()) {
    Bytes piece;
    piece.swap(buffer_);
    bool lift = paused_ && !resume_posted_ && phase_ != Phase::ended;
    if (lift)
      resume_posted_ = true;
    lock.unlock();
    if (lift)
      multi_->post([self] { self->resume(); });
    co_return std::optional<Bytes>(std::move(piece));
  }
  if (error_)
    co_return std::unexpected(*error_);
  co_return std::optional<Bytes>();
}

void Transfer::abandon() {
  request_stop(HttpError(HttpErrorKind::cancelled, {"the answer was dropped"}));
}

std::size_t Transfer::peak_buffered() const {
  std::lock_guard lock(mutex_);
  return peak_;
}

void Transfer::request_stop(HttpError error) {
  {
    std::lock_guard lock(mutex_);
    if (phase_ == Phase::ended || stop_posted_)
      return;
    stop_posted_ = true;
  }
  auto self = shared_from_this();
  bool posted = multi_->post([self, error]() mutable {
    self->multi_->remove(*self);
    self->fail(std::move(error));
  });
  if (!posted) {
    // The runtime is stopping: nothing runs on the strand any more.
    std::unique_lock lock(mutex_);
    phase_ = Phase::ended;
    error_ = std::move(error);
  }
}

// ---- strand side -----------------------------------------------------------

void Transfer::started() {
  in_multi_ = true;
  last_activity_ = Clock::now();
  if (options_.read_timeout.count() > 0) {
    read_timer_.emplace(multi_->strand());
    arm_read_timer();
  }
}

void Transfer::arm_read_timer() {
  read_timer_->expires_at(last_activity_ + options_.read_timeout);
  read_timer_->async_wait([self = shared_from_this()](const boost::system::error_code& error) {
    if (!error)
      self->read_timer_fired();
  });
}

void Transfer::read_timer_fired() {
  if (!in_multi_)
    return;
  bool paused = false;
  {
    std::lock_guard lock(mutex_);
    paused = paused_;
  }
  auto now = Clock::now();
  // Connecting has its own limit (libcurl's), and a pause is the reader's
  // doing, not the server's: neither counts as silence.
  if (!connected_ || paused)
    last_activity_ = now;
  if (now - last_activity_ < options_.read_timeout) {
    arm_read_timer();
    return;
  }
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(options_.read_timeout).count();
  HttpError error(head_done_ ? HttpErrorKind::receive : HttpErrorKind::send,
                  {fmt::format("no data from the server for {} s", seconds)}, true);
  multi_->remove(*this);
  fail(std::move(error));
}

void Transfer::resume() {
  {
    std::lock_guard lock(mutex_);
    resume_posted_ = false;
    if (!paused_ || phase_ == Phase::ended)
      return;
    paused_ = false;
  }
  if (!in_multi_)
    return;
  last_activity_ = Clock::now();
  // May hand over the piece kept at the pause at once (and pause again).
  if (CURLcode code = curl_easy_pause(easy_, CURLPAUSE_CONT); code != CURLE_OK) {
    HttpError error = HttpError::from_curl(stage_for(code), code, error_buffer_);
    multi_->remove(*this);
    fail(std::move(error));
    return;
  }
  multi_->kick();
}

HttpErrorKind Transfer::stage_for(CURLcode code) const {
  switch (code) {
  case CURLE_URL_MALFORMAT:
  case CURLE_NOT_BUILT_IN:
  case CURLE_BAD_FUNCTION_ARGUMENT:
  case CURLE_UNKNOWN_OPTION:
  case CURLE_OUT_OF_MEMORY:
    return HttpErrorKind::builder;
  case CURLE_COULDNT_RESOLVE_PROXY:
  case CURLE_COULDNT_RESOLVE_HOST:
  case CURLE_COULDNT_CONNECT:
  case CURLE_SSL_CONNECT_ERROR: // any handshake failure, a reset in the middle too
  case CURLE_INTERFACE_FAILED:
  case CURLE_USE_SSL_FAILED:
  case CURLE_PROXY:
    return HttpErrorKind::connect;
  // The server's certificate, or our own set-up to check it, is refused:
  // the next handshake would be refused the same way.
  case CURLE_PEER_FAILED_VERIFICATION:
  case CURLE_SSL_CERTPROBLEM:
  case CURLE_SSL_CIPHER:
  case CURLE_SSL_CACERT_BADFILE:
  case CURLE_SSL_ISSUER_ERROR:
  case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
  case CURLE_SSL_INVALIDCERTSTATUS:
  case CURLE_SSL_CRL_BADFILE:
  case CURLE_SSL_ENGINE_NOTFOUND:
  case CURLE_SSL_ENGINE_SETFAILED:
  case CURLE_SSL_ENGINE_INITFAILED:
    return HttpErrorKind::certificate;
  // The answer is no HTTP libcurl will read (a NUL in its head, a negative
  // Content-Length, an HTTP/0.9 reply): the server would send it again.
  case CURLE_WEIRD_SERVER_REPLY:
  case CURLE_UNSUPPORTED_PROTOCOL:
    return HttpErrorKind::protocol;
  case CURLE_OPERATION_TIMEDOUT:
    if (!connected_)
      return HttpErrorKind::connect;
    return head_done_ ? HttpErrorKind::receive : HttpErrorKind::send;
  case CURLE_BAD_CONTENT_ENCODING:
    return HttpErrorKind::decode;
  case CURLE_ABORTED_BY_CALLBACK:
    return HttpErrorKind::cancelled;
  default:
    // Nothing of the request went out yet: the connection itself failed, as
    // when a proxy refuses the tunnel (libcurl calls that a receive error).
    if (!connected_)
      return HttpErrorKind::connect;
    return head_done_ ? HttpErrorKind::receive : HttpErrorKind::send;
  }
}

void Transfer::finish(CURLcode code) {
  in_multi_ = false;
  if (read_timer_)
    read_timer_->cancel();
  std::unique_lock lock(mutex_);
  if (phase_ == Phase::ended)
    return;
  phase_ = Phase::ended;
  if (head_refusal_) {
    error_ = HttpError(HttpErrorKind::protocol, {*head_refusal_});
  } else if (code != CURLE_OK) {
    error_ = HttpError::from_curl(stage_for(code), code, error_buffer_);
    // Through a proxy libcurl connects to the proxy alone: a connection that
    // could not be made, or a proxy name that did not resolve, is the proxy's.
    if (options_.proxy && !socket_refusal_ &&
        (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_PROXY))
      error_->with_proxy(*options_.proxy);
    if (socket_refusal_ && code == CURLE_COULDNT_CONNECT) {
      error_ = HttpError(HttpErrorKind::connect, {curl_easy_strerror(code), socket_refusal_->message()})
                   .with_cause({net::NetCause::Origin::curl, code, {}});
      if (socket_refusal_->adapter)
        error_->with_adapter(*socket_refusal_->adapter);
    }
    // NOTE: libcurl reads the answer's head into a buffer capped at 100 KB
    // per line and calls a longer line running out of memory.
    if (code == CURLE_OUT_OF_MEMORY && connected_ && !head_done_)
      error_ = HttpError(HttpErrorKind::protocol, {std::string(k_header_line_too_long)});
  } else if (!head_done_)
    error_ = HttpError(HttpErrorKind::send, {"the connection ended before the answer's head"});
  wake(lock);
}

void Transfer::fail(HttpError error) {
  in_multi_ = false;
  if (read_timer_)
    read_timer_->cancel();
  std::unique_lock lock(mutex_);
  if (phase_ == Phase::ended)
    return;
  phase_ = Phase::ended;
  error_ = std::move(error);
  wake(lock);
}

// ---- libcurl callbacks (strand) ---------------------------------------------

int Transfer::on_prereq(void* self, char*, char*, int, int) {
  auto* transfer = static_cast<Transfer*>(self);
  transfer->connected_ = true;
  transfer->last_activity_ = Clock::now();
  return CURL_PREREQFUNC_OK;
}

curl_socket_t Transfer::on_open_socket(void* self, curlsocktype, curl_sockaddr* address) {
  auto* transfer = static_cast<Transfer*>(self);
  int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (fd < 0)
    return CURL_SOCKET_BAD;
  if (address->protocol == IPPROTO_TCP || address->socktype == SOCK_STREAM) {
    // Dead peers are noticed after 15 s idle plus three unanswered probes
    // (libcurl sets the idle time and the interval, not the count).
    int probes = 3;
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
  }
  if (transfer->options_.socket_hook) {
    asio::ip::tcp::endpoint destination;
    if (address->addrlen <= destination.capacity()) {
      std::memcpy(destination.data(), &address->addr, address->addrlen);
      destination.resize(address->addrlen);
    }
    auto allowed = transfer->options_.socket_hook(fd, destination);
    if (!allowed) {
      transfer->socket_refusal_ = std::move(allowed).error();
      ::close(fd);
      return CURL_SOCKET_BAD;
    }
  }
  transfer->multi_->opened(fd);
  return fd;
}

std::size_t Transfer::on_header(char* data, std::size_t size, std::size_t count, void* self) {
  auto* transfer = static_cast<Transfer*>(self);
  std::size_t length = size * count;
  transfer->last_activity_ = Clock::now();
  transfer->header_line(std::string_view(data, length));
  // Anything but the length stops the transfer (libcurl's write error), and
  // finish() reports the refusal instead.
  return transfer->head_refusal_ ? 0 : length;
}

void Transfer::header_line(std::string_view line) {
  if (head_done_)
    return; // trailers of a chunked body
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    block_fields_.clear();
    block_status_ = 0;
    auto space = line.find(' ');
    block_version_ = parse_version(line.substr(5, space == std::string_view::npos ? line.npos : space - 5));
    if (space != std::string_view::npos) {
      std::string_view rest = line.substr(space + 1);
      auto status = decimal::parse<unsigned>(rest.substr(0, 3));
      if (status && rest.size() >= 3 && (rest.size() == 3 || rest[3] == ' '))
        block_status_ = static_cast<int>(*status);
    }
    return;
  }
  if (line.empty()) {
    // 1xx answers come before the final one; only that one counts.
    if (block_status_ >= 200)
      head_complete();
    return;
  }
  if (line.front() == ' ' || line.front() == '\t') {
    // A folded line continues the previous field.
    if (!block_fields_.empty()) {
      block_fields_.back().value += ' ';
      block_fields_.back().value += trim_ows(line);
    }
    return;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0)
    return;
  block_fields_.push_back(
      {std::string(line.substr(0, colon)), std::string(trim_ows(line.substr(colon + 1)))});
}

void Transfer::head_complete() {
  head_done_ = true;
  ResponseHead head;
  head.status = block_status_;
  head.version = block_version_;
  head.headers = HeaderMap(std::move(block_fields_));
  block_fields_.clear();
  auto length = announced_length(head.headers);
  if (!length) {
    head_refusal_ = std::move(length).error();
    return;
  }
  head.remote = remote_of(easy_);
  head.size_hint = size_hint_of(head, *length, options_.head_only);

  curl_off_t connects = 0;
  if (options_.on_new_connection && curl_easy_getinfo(easy_, CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK &&
      connects > 0) {
    curl_off_t lookup = 0, connect = 0, secure = 0;
    if (curl_easy_getinfo(easy_, CURLINFO_NAMELOOKUP_TIME_T, &lookup) == CURLE_OK &&
        curl_easy_getinfo(easy_, CURLINFO_CONNECT_TIME_T, &connect) == CURLE_OK &&
        curl_easy_getinfo(easy_, CURLINFO_APPCONNECT_TIME_T, &secure) == CURLE_OK) {
      curl_off_t usable = secure > 0 ? secure : connect;
      options_.on_new_connection(std::chrono::microseconds(std::max<curl_off_t>(usable - lookup, 0)));
    }
  }

  std::unique_lock lock(mutex_);
  if (phase_ == Phase::ended)
    return;
  head_ = std::move(head);
  phase_ = Phase::streaming;
  wake(lock);
}

std::size_t Transfer::on_write(char* data, std::size_t size, std::size_t count, void* self) {
  auto* transfer = static_cast<Transfer*>(self);
  std::size_t length = size * count;
  transfer->last_activity_ = Clock::now();
  std::unique_lock lock(transfer->mutex_);
  if (transfer->phase_ == Phase::ended)
    return 0;
  const std::size_t limit = transfer->options_.buffer_limit;
  // A piece that would carry the buffer past the limit waits; one larger
  // than the limit on its own is still taken, or the transfer would stall.
  if (!transfer->buffer_.empty() && transfer->buffer_.size() + length > limit) {
    // libcurl keeps this piece and offers it again once the pause is lifted.
    transfer->paused_ = true;
    transfer->wake(lock);
    return CURL_WRITEFUNC_PAUSE;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
  if (transfer->buffer_.capacity() == 0)
    // One allocation per piece handed to the reader, none while it fills,
    // and the same size each time: the heap reuses a freed one whole
    // instead of piling up blocks of many sizes.
    transfer->buffer_.reserve(std::max(limit, length));
  // A download hands these bytes on to a disk write without reading them.
  append_bytes_uncached(transfer->buffer_, {bytes, length});
  transfer->peak_ = std::max(transfer->peak_, transfer->buffer_.size());
  if (!transfer->waiter_) {
    // The reader is busy and takes these bytes when it asks. When it falls
    // behind, the transfer stops before a read that could overflow.
    const bool own_connection =
        transfer->block_version_ == HttpVersion::http1_1 || transfer->block_version_ == HttpVersion::http1_0;
    if (own_connection && !transfer->paused_ &&
        transfer->buffer_.size() + transfer->options_.receive_size > limit)
      transfer->pause_ahead(lock);
    return length;
  }
  const auto now = transfer->last_activity_;
  if (transfer->buffer_.size() >= std::max<std::size_t>(limit / 2, 1) ||
      (transfer->deferred_since_ && now - *transfer->deferred_since_ >= CurlMulti::k_wake_round)) {
    transfer->wake(lock);
    return length;
  }
  if (!transfer->deferred_since_) {
    transfer->deferred_since_ = now;
    lock.unlock();
    transfer->multi_->defer_wake(transfer->weak_from_this());
  }
  return length;
}

void Transfer::pause_ahead(std::unique_lock<std::mutex>& lock) {
  // libcurl still hands over the rest of the read it is delivering (it cuts
  // one read into pieces), which fits: the check comes a whole read early.
  // Then it stops reading the socket, and nothing is kept aside to be
  // offered again: the pause costs no copy.
  paused_ = true;
  lock.unlock();
  // Both directions: pausing only the receiving side has libcurl run the
  // transfer again at once (a timer round for nothing). The request has
  // gone by now, and lifting the pause lifts both.
  if (curl_easy_pause(easy_, CURLPAUSE_ALL) == CURLE_OK)
    return;
  // Not paused after all: the refusal in the write callback still bounds
  // the buffer.
  std::lock_guard again(mutex_);
  paused_ = false;
}

void Transfer::flush_deferred() {
  std::unique_lock lock(mutex_);
  if (deferred_since_)
    wake(lock);
}

} // namespace tov::http
