#pragma once
// The libcurl multi handle of a runtime, driven by Asio's reactor: libcurl
// tells which sockets to watch (CURLMOPT_SOCKETFUNCTION) and when to wake it
// (CURLMOPT_TIMERFUNCTION); we wait on those sockets and that timer and hand
// every event back to libcurl. Thousands of transfers cost no thread.
//
// Threads: everything that touches libcurl runs on the multi's strand. `post`
// may be called from any thread; the members marked "strand" only from a
// handler running on the strand.
//
// libcurl itself (its global set-up, most of it OpenSSL's, and the multi
// handle) is set up by the first client or transfer (`ready`), so that a
// program whose downloads are all FTP never pays for it.
//
// Lifetime: the multi lives while a client, a transfer or a pending handler
// holds it. A running transfer and its multi hold each other; when the runtime
// stops, the multi lets go of the transfers still in it (nobody can read them
// any more), so that the two are freed with the runtime's last handlers.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <curl/curl.h>

#include "base/gate.hpp"
#include "base/runtime.hpp"
#include "engine/http/http_error.hpp"

namespace tov::http {

class Transfer;

class CurlMulti : public std::enable_shared_from_this<CurlMulti> {
public:
  // A new multi for `runtime`. A program makes one per runtime, in its engine
  // context, and passes it to every client. Makes no libcurl handle yet.
  static std::expected<std::shared_ptr<CurlMulti>, HttpError> create(Runtime& runtime);

  ~CurlMulti();
  CurlMulti(const CurlMulti&) = delete;
  CurlMulti& operator=(const CurlMulti&) = delete;

  // Any thread: sets libcurl up on the first call (once for the process) and
  // makes the multi handle; every later call gives the first one's outcome.
  // Before any other libcurl call of a client or a transfer of this multi.
  std::expected<void, HttpError> ready();
  // Any thread: whether `ready` has made the multi handle.
  bool made() const;

  const asio::any_io_executor& strand() const { return strand_; }
  const std::shared_ptr<detail::Gate>& gate() const { return gate_; }

  // Runs `fn` on the strand; false (and `fn` dropped) once the runtime stops.
  template <class Fn> bool post(Fn fn) {
    return gate_->if_open([&] { asio::post(strand_, std::move(fn)); });
  }

  // Strand: starts the transfer; its end comes through Transfer::finish.
  void add(std::shared_ptr<Transfer> transfer);
  // Strand: takes the transfer out before its end (cancelled, abandoned,
  // timed out); its connection is closed unless libcurl can keep it.
  void remove(Transfer& transfer);
  // Strand: lets libcurl act on transfers whose state changed outside its
  // callbacks (a pause lifted).
  void kick();

  // How long body bytes may wait before their reader is woken for them.
  static constexpr std::chrono::milliseconds k_wake_round{10};
  // Strand: the transfer holds bytes its waiting reader was not woken for;
  // the next wake round wakes it.
  void defer_wake(std::weak_ptr<Transfer> transfer);

  // Closes a socket libcurl opened, after the reactor has let go of it. The
  // close-socket callback of every connection (CURLOPT_CLOSESOCKETDATA).
  static int close_socket(void* self, curl_socket_t fd);
  // Strand: a socket the open-socket callback made. libcurl closes it
  // through `close_socket`, but not always: one whose connect was still
  // under way when its transfer was taken out goes without a word. A number
  // the system hands out again is a new socket, so whatever was watched
  // under it is let go here.
  void opened(curl_socket_t fd);

  // Any thread: notes a transfer made for this multi, so that the runtime's
  // stop ends it even when it never got into the multi (its start was still
  // queued): a reader waiting on it is let go, and the two no longer hold
  // each other.
  void track(const std::shared_ptr<Transfer>& transfer);

  // Number of transfers in progress (strand).
  std::size_t active() const { return transfers_.size(); }
  // Whether the calling thread runs a handler of the strand.
  bool on_strand() const;

private:
  struct Watch {
    explicit Watch(const asio::any_io_executor& executor) : descriptor(executor) {}
    asio::posix::stream_descriptor descriptor;
    int wanted = 0; // CURL_POLL_IN / CURL_POLL_OUT bits
    bool reading = false;
    bool writing = false;
    bool gone = false;
    bool parked = false; // libcurl stopped watching it for now
  };

  CurlMulti(asio::any_io_executor strand, std::shared_ptr<detail::Gate> gate);

  static int on_socket(CURL* easy, curl_socket_t fd, int what, void* self, void* socket_data);
  static int on_timer(CURLM* multi, long timeout_ms, void* self);
  void act_if_ready(curl_socket_t fd, int wanted);
  void watch(curl_socket_t fd, int what);
  void forget(curl_socket_t fd);
  void park(curl_socket_t fd);
  void arm(const std::shared_ptr<Watch>& watch, curl_socket_t fd);
  void act(curl_socket_t fd, int events);
  void collect_done();
  void wake_deferred();
  void remove_handle(CURL* easy);
  // At the runtime's stop: ends every transfer still in the multi, and every
  // other one still alive.
  void drop_all();

  // Written once by `ready` under `ready_mutex_`; the strand reads it
  // without the lock, only for transfers made after that call.
  CURLM* multi_ = nullptr;
  mutable std::mutex ready_mutex_;
  bool tried_ = false;
  std::optional<HttpError> unready_; // why `ready` failed
  asio::any_io_executor strand_;
  std::shared_ptr<detail::Gate> gate_;
  asio::steady_timer timer_;
  asio::steady_timer wake_timer_;
  bool wake_armed_ = false;
  std::vector<std::weak_ptr<Transfer>> deferred_;
  std::unordered_map<curl_socket_t, std::shared_ptr<Watch>> watches_;
  std::unordered_set<curl_socket_t> own_;
  std::unordered_map<CURL*, std::shared_ptr<Transfer>> transfers_;
  std::mutex made_mutex_;
  std::vector<std::weak_ptr<Transfer>> made_; // pruned as it doubles
  std::size_t made_pruned_at_ = 16;
};

} // namespace tov::http
