#pragma once
// Private to engine/http: only its own files include this header.
// One request on the wire: a libcurl easy handle and the state its callbacks
// share with the task that reads the answer. Internal to the HTTP client.
//
// Threads: the libcurl side (callbacks, `started`, `finish`, `fail`,
// `resume`) runs on the multi's strand; the reading side (`wait_head`,
// `next_chunk`, `abandon`) on the one task that owns the answer. They meet
// under `mutex_`, held only to move bytes or flags, never across a wait.
//
// Back-pressure: body bytes wait in `buffer_` until the reader takes them.
// On a connection of its own (HTTP/1), while the reader is busy, the
// transfer pauses once another full read could carry the buffer past
// `buffer_limit` bytes: the bytes still to come stay in the socket.
// Otherwise (HTTP/2 shares its connection, and its pause also closes the
// stream's window) a piece that would carry the buffer past the limit is
// refused, and libcurl keeps a copy of it until the pause is lifted. Taking
// the bytes lifts either pause on the strand.
//
// Wake-ups: a waiting reader is woken once half the limit is buffered, at the
// end, and at a pause. Smaller amounts wait for more bytes or for the multi's
// next wake round (a few milliseconds): a fast connection hands its bytes over
// in fewer, larger pieces, and its reader's thread is woken less often.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <curl/curl.h>

#include "base/byte_buffer.hpp"
#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "engine/http/headers.hpp"
#include "engine/http/http_error.hpp"

namespace tov::http {

class CurlMulti;

using Bytes = ByteBuffer;

enum class HttpVersion { http1_0, http1_1, http2, http3, unknown };

// What a body's size may be: exactly known when `upper` equals `lower`.
struct SizeHint {
  std::uint64_t lower = 0;
  std::optional<std::uint64_t> upper;
  std::optional<std::uint64_t> exact() const { return upper && *upper == lower ? upper : std::nullopt; }
  friend bool operator==(const SizeHint&, const SizeHint&) = default;
};

struct ResponseHead {
  int status = 0;
  HttpVersion version = HttpVersion::unknown;
  HeaderMap headers;
  std::optional<asio::ip::tcp::endpoint> remote;
  SizeHint size_hint;
};

struct TransferOptions {
  std::chrono::milliseconds read_timeout{30'000}; // longest wait for more data; 0: none
  std::size_t buffer_limit = 512 * 1024;          // body bytes held before pausing
  std::size_t receive_size = 64 * 1024;           // the most libcurl reads from the socket at once
  bool head_only = false;                         // HEAD: the answer has no body
  // Told how long a new connection took to become usable (name lookup excluded).
  std::function<void(std::chrono::nanoseconds)> on_new_connection;
  // Sees every new socket before it connects; an error refuses the connection.
  std::function<std::expected<void, SocketRefusal>(int fd, const asio::ip::tcp::endpoint& destination)>
      socket_hook;
  // The proxy the request goes through ("http://host:port"), named by a
  // failure to reach it.
  std::optional<std::string> proxy;
};

class Transfer : public std::enable_shared_from_this<Transfer> {
public:
  // `keep_alive` is held for the transfer's life (the client's state: its
  // share and its multi must outlive the easy handle).
  static std::expected<std::shared_ptr<Transfer>, HttpError>
  create(std::shared_ptr<CurlMulti> multi, std::shared_ptr<const void> keep_alive, TransferOptions options);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // For the set-up before `start` (any thread, not yet shared).
  CURL* easy() const { return easy_; }
  // Keeps lists and buffers libcurl points to until the handle goes.
  void hold(curl_slist* list);
  void hold(std::shared_ptr<const void> data);

  // Hands the transfer to the multi (any thread). False when the runtime stops.
  bool start();

  // ---- reading side ----
  // Waits for the answer's head; gives it once.
  Task<std::expected<ResponseHead, HttpError>> wait_head(CancelToken token);
  // The body bytes that have arrived (all of them, at least one), or none at
  // the end of the body.
  Task<std::expected<std::optional<Bytes>, HttpError>> next_chunk(CancelToken token);
  // The reader lets go: a transfer still running is stopped.
  void abandon();
  // The most body bytes held at once.
  std::size_t peak_buffered() const;

  // ---- strand side ----
  void started();
  // The reader gets the bytes held back for it (the multi's wake round).
  void flush_deferred();
  void finish(CURLcode code);
  void fail(HttpError error);
  CURL* handle() const { return easy_; }

private:
  enum class Phase { waiting, streaming, ended };

  Transfer(std::shared_ptr<CurlMulti> multi, std::shared_ptr<const void> keep_alive, TransferOptions options,
           CURL* easy);

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t on_write(char* data, std::size_t size, std::size_t count, void* self);
  static int on_prereq(void* self, char* remote_ip, char* local_ip, int remote_port, int local_port);
  static curl_socket_t on_open_socket(void* self, curlsocktype purpose, curl_sockaddr* address);

  void header_line(std::string_view line);
  void head_complete();
  void arm_read_timer();
  void read_timer_fired();
  void resume();
  // Pauses before the next read (strand, `lock` held: it lets go).
  void pause_ahead(std::unique_lock<std::mutex>& lock);
  void request_stop(HttpError error); // any thread: ends the transfer on the strand
  // A stop of `token` ends the transfer as cancelled while the registration lives.
  Registration stop_on(CancelToken& token);
  HttpErrorKind stage_for(CURLcode code) const;

  template <class Ready> Task<void> wait_until(Ready ready);
  void wake(std::unique_lock<std::mutex>& lock);

  // Set at creation, then read-only.
  std::shared_ptr<CurlMulti> multi_;
  std::shared_ptr<const void> keep_alive_;
  TransferOptions options_;
  CURL* easy_;
  std::vector<curl_slist*> lists_;
  std::vector<std::shared_ptr<const void>> held_;
  char error_buffer_[CURL_ERROR_SIZE] = {};

  // Strand only.
  bool in_multi_ = false;
  std::optional<SocketRefusal> socket_refusal_; // why the socket hook refused a connection
  std::optional<std::string> head_refusal_;     // why the answer's head was refused
  bool connected_ = false;
  bool head_done_ = false;
  int block_status_ = 0;
  HttpVersion block_version_ = HttpVersion::unknown;
  std::vector<HeaderField> block_fields_;
  std::optional<asio::steady_timer> read_timer_;
  std::chrono::steady_clock::time_point last_activity_;

  // Shared with the reader, under mutex_.
  mutable std::mutex mutex_;
  Phase phase_ = Phase::waiting;
  std::optional<ResponseHead> head_;
  Bytes buffer_;
  std::size_t peak_ = 0;
  bool paused_ = false;        // the write callback paused the transfer
  bool resume_posted_ = false; // a resume is on its way to the strand
  bool stop_posted_ = false;   // an abort is on its way to the strand
  std::optional<HttpError> error_;
  std::move_only_function<void()> waiter_;
  // Since when bytes wait for a waiting reader that has not been woken.
  std::optional<std::chrono::steady_clock::time_point> deferred_since_;
};

} // namespace tov::http
