#include "engine/http/curlmulti.hpp"

#include <algorithm>
#include <cassert>
#include <mutex>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include <poll.h>
#include <unistd.h>

#include "base/log.hpp"
#include "engine/http/curl_options.hpp"
#include "engine/http/transfer.hpp"

namespace tov::http {
namespace {

// The most connections one client's pool holds: a job keeps at most 128 idle
// per host, and talks to a few hosts (redirect targets).
constexpr long k_pool_ceiling = 512;

std::shared_ptr<spdlog::logger> log() {
  static auto logger = tov::log::logger("tov_engine::http");
  return logger;
}

bool global_init() {
  static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
  return code == CURLE_OK;
}

} // namespace

CurlMulti::CurlMulti(asio::any_io_executor strand, std::shared_ptr<detail::Gate> gate)
    : strand_(std::move(strand)), gate_(std::move(gate)), timer_(strand_), wake_timer_(strand_) {}

std::expected<std::shared_ptr<CurlMulti>, HttpError> CurlMulti::create(Runtime& runtime) {
  asio::any_io_executor strand = runtime.make_strand();
  if (!strand)
    return std::unexpected(HttpError(HttpErrorKind::builder, {"the runtime has stopped"}));
  std::shared_ptr<CurlMulti> self(new CurlMulti(std::move(strand), runtime.gate()));
  runtime.at_stop([weak = std::weak_ptr<CurlMulti>(self)] {
    if (auto alive = weak.lock())
      alive->drop_all();
  });
  return self;
}

std::expected<void, HttpError> CurlMulti::ready() {
  std::lock_guard lock(ready_mutex_);
  if (std::exchange(tried_, true)) {
    if (unready_)
      return std::unexpected(*unready_);
    return {};
  }
  auto fail = [&](HttpError error) -> std::expected<void, HttpError> {
    unready_ = error;
    return std::unexpected(std::move(error));
  };
  if (!global_init())
    return fail(HttpError(HttpErrorKind::builder, {"libcurl could not be initialised"}));
  CURLM* multi = curl_multi_init();
  if (!multi)
    return fail(HttpError(HttpErrorKind::builder, {"libcurl could not make a multi handle"}));
  // Each client keeps its connections in a pool of its own (a share) and
  // caps its idle ones per host itself. libcurl's own cap, applied to each
  // such pool as a connection comes back (four per transfer in the multi by
  // default), would close connections that limit keeps when few transfers
  // run: it only has to hold the largest pool a client may keep.
  for (CURLMcode code : {curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &CurlMulti::on_socket),
                         curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this),
                         curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &CurlMulti::on_timer),
                         curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this),
                         curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, k_pool_ceiling)})
    if (code != CURLM_OK) {
      curl_multi_cleanup(multi);
      return fail(multi_error("curl_multi_setopt", code));
    }
  multi_ = multi;
  return {};
}

bool CurlMulti::made() const {
  std::lock_guard lock(ready_mutex_);
  return multi_ != nullptr;
}

CurlMulti::~CurlMulti() {
  // Every transfer holds the multi, so none is left in it; this closes the
  // connections of its own cache (through close_socket).
  if (multi_) {
    if (CURLMcode code = curl_multi_cleanup(multi_); code != CURLM_OK)
      log()->warn("curl_multi_cleanup failed: {}", curl_multi_strerror(code));
  }
  for (auto& [fd, watch] : watches_) {
    watch->gone = true;
    watch->descriptor.release(); // libcurl owns the descriptor, never Asio
  }
  timer_.cancel();
  wake_timer_.cancel();
}

bool CurlMulti::on_strand() const {
  const auto* strand = strand_.target<asio::strand<asio::io_context::executor_type>>();
  return strand && strand->running_in_this_thread();
}

void CurlMulti::add(std::shared_ptr<Transfer> transfer) {
  assert(on_strand());
  CURL* easy = transfer->handle();
  CURLMcode code = curl_multi_add_handle(multi_, easy);
  if (code != CURLM_OK) {
    transfer->fail(multi_error("curl_multi_add_handle", code));
    return;
  }
  transfers_.emplace(easy, transfer);
  transfer->started();
}

void CurlMulti::remove(Transfer& transfer) {
  assert(on_strand());
  auto it = transfers_.find(transfer.handle());
  if (it == transfers_.end())
    return;
  auto keep = std::move(it->second);
  transfers_.erase(it);
  remove_handle(transfer.handle());
}

void CurlMulti::remove_handle(CURL* easy) {
  if (CURLMcode code = curl_multi_remove_handle(multi_, easy); code != CURLM_OK)
    log()->warn("curl_multi_remove_handle failed: {}", curl_multi_strerror(code));
}

void CurlMulti::kick() {
  auto weak = weak_from_this();
  asio::post(strand_, [weak] {
    if (auto self = weak.lock())
      self->act(CURL_SOCKET_TIMEOUT, 0);
  });
}

void CurlMulti::defer_wake(std::weak_ptr<Transfer> transfer) {
  assert(on_strand());
  deferred_.push_back(std::move(transfer));
  if (wake_armed_)
    return;
  wake_armed_ = true;
  wake_timer_.expires_after(k_wake_round);
  wake_timer_.async_wait([weak = weak_from_this()](const boost::system::error_code& error) {
    if (error)
      return;
    if (auto self = weak.lock())
      self->wake_deferred();
  });
}

void CurlMulti::wake_deferred() {
  wake_armed_ = false;
  auto due = std::move(deferred_);
  deferred_.clear();
  for (const auto& weak : due)
    if (auto transfer = weak.lock())
      transfer->flush_deferred();
}

int CurlMulti::on_socket(CURL*, curl_socket_t fd, int what, void* self, void*) {
  auto* multi = static_cast<CurlMulti*>(self);
  if (what != CURL_POLL_REMOVE)
    multi->watch(fd, what);
  else if (multi->own_.contains(fd))
    // A paused transfer's socket comes back when the pause is lifted, for
    // every piece of a busy reader: it stays with the reactor until libcurl
    // closes it. Other sockets (the resolver's) are closed behind our back,
    // so their number may come back as another socket: they are let go.
    multi->park(fd);
  else
    multi->forget(fd);
  return 0;
}

int CurlMulti::on_timer(CURLM*, long timeout_ms, void* self) {
  auto* multi = static_cast<CurlMulti*>(self);
  if (timeout_ms < 0) {
    multi->timer_.cancel();
    return 0;
  }
  // Never act from inside libcurl's own call: the timer's handler does it.
  multi->timer_.expires_after(std::chrono::milliseconds(timeout_ms));
  multi->timer_.async_wait([weak = multi->weak_from_this()](const boost::system::error_code& error) {
    if (error)
      return;
    if (auto alive = weak.lock())
      alive->act(CURL_SOCKET_TIMEOUT, 0);
  });
  return 0;
}

void CurlMulti::watch(curl_socket_t fd, int what) {
  std::shared_ptr<Watch> entry;
  bool fresh = false;
  if (auto it = watches_.find(fd); it != watches_.end()) {
    entry = it->second;
  } else {
    entry = std::make_shared<Watch>(strand_);
    boost::system::error_code error;
    entry->descriptor.assign(fd, error);
    if (error) {
      log()->warn("cannot watch socket {}: {}", fd, error.message());
      return;
    }
    watches_.emplace(fd, entry);
    fresh = true;
  }
  entry->wanted = what & CURL_POLL_INOUT;
  // A parked socket's wait may have seen its bytes arrive and let them be.
  const bool was_parked = std::exchange(entry->parked, false);
  arm(entry, fd);
  if (fresh || was_parked)
    act_if_ready(fd, entry->wanted);
}

void CurlMulti::act_if_ready(curl_socket_t fd, int wanted) {
  // The reactor reports a socket that is ready when it starts watching it,
  // possibly before the waits above were queued, and then only when more
  // bytes arrive: a socket whose last bytes are already there (a transfer
  // resumed after a pause, say) would wait for the read time-out.
  pollfd ready{fd, 0, 0};
  if (wanted & CURL_POLL_IN)
    ready.events |= POLLIN;
  if (wanted & CURL_POLL_OUT)
    ready.events |= POLLOUT;
  if (ready.events == 0 || ::poll(&ready, 1, 0) <= 0)
    return;
  int events = 0;
  if (ready.revents & (POLLIN | POLLHUP | POLLERR))
    events |= CURL_CSELECT_IN;
  if (ready.revents & POLLOUT)
    events |= CURL_CSELECT_OUT;
  if (ready.revents & POLLERR)
    events |= CURL_CSELECT_ERR;
  asio::post(strand_, [weak = weak_from_this(), fd, events] {
    if (auto self = weak.lock())
      self->act(fd, events);
  });
}

void CurlMulti::forget(curl_socket_t fd) {
  auto it = watches_.find(fd);
  if (it == watches_.end())
    return;
  it->second->gone = true;
  it->second->descriptor.release(); // cancels the waits; the descriptor stays open
  watches_.erase(it);
}

void CurlMulti::park(curl_socket_t fd) {
  if (auto it = watches_.find(fd); it != watches_.end()) {
    it->second->wanted = 0;
    it->second->parked = true;
  }
}

void CurlMulti::arm(const std::shared_ptr<Watch>& entry, curl_socket_t fd) {
  // One wait per direction; `busy` is the entry's flag for it.
  auto wait = [&](bool Watch::*busy, asio::posix::stream_descriptor::wait_type type, int want, int events) {
    (*entry).*busy = true;
    entry->descriptor.async_wait(type, [weak = weak_from_this(), entry, fd, busy, want,
                                        events](const boost::system::error_code& error) {
      (*entry).*busy = false;
      auto self = weak.lock();
      if (!self || error || entry->gone || !(entry->wanted & want))
        return;
      // Waiting again before libcurl acts: what becomes ready while it
      // does wakes the new wait instead of going unnoticed.
      self->arm(entry, fd);
      self->act(fd, events);
    });
  };
  if ((entry->wanted & CURL_POLL_IN) && !entry->reading)
    wait(&Watch::reading, asio::posix::stream_descriptor::wait_read, CURL_POLL_IN, CURL_CSELECT_IN);
  if ((entry->wanted & CURL_POLL_OUT) && !entry->writing)
    wait(&Watch::writing, asio::posix::stream_descriptor::wait_write, CURL_POLL_OUT, CURL_CSELECT_OUT);
}

void CurlMulti::act(curl_socket_t fd, int events) {
  assert(on_strand());
  int running = 0;
  // NOTE: a failed action is libcurl's own state going wrong, not one
  // transfer's: it is logged, and the transfers it held end by their own
  // time-outs.
  if (CURLMcode code = curl_multi_socket_action(multi_, fd, events, &running); code != CURLM_OK)
    log()->warn("curl_multi_socket_action failed: {}", curl_multi_strerror(code));
  collect_done();
}

void CurlMulti::collect_done() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    if (message->msg != CURLMSG_DONE)
      continue;
    // Copied out: the message is gone once the handle is removed.
    CURL* easy = message->easy_handle;
    CURLcode code = message->data.result;
    auto it = transfers_.find(easy);
    if (it == transfers_.end()) {
      remove_handle(easy);
      continue;
    }
    auto transfer = std::move(it->second);
    transfers_.erase(it);
    remove_handle(easy);
    transfer->finish(code);
  }
}

void CurlMulti::track(const std::shared_ptr<Transfer>& transfer) {
  std::lock_guard lock(made_mutex_);
  if (made_.size() >= 2 * made_pruned_at_) {
    std::erase_if(made_, [](const std::weak_ptr<Transfer>& made) { return made.expired(); });
    made_pruned_at_ = std::max<std::size_t>(16, made_.size());
  }
  made_.push_back(transfer);
}

void CurlMulti::drop_all() {
  // The runtime's threads have ended: nothing else touches the multi now.
  // Every transfer in the multi was made for it, so it is among those
  // tracked; `running` keeps it alive until it has been failed below.
  auto running = std::move(transfers_);
  transfers_.clear();
  for (const auto& [easy, transfer] : running)
    remove_handle(easy);
  std::vector<std::weak_ptr<Transfer>> made;
  {
    std::lock_guard lock(made_mutex_);
    made = std::move(made_);
    made_.clear();
  }
  for (const auto& weak : made)
    if (auto transfer = weak.lock())
      transfer->fail(HttpError(HttpErrorKind::cancelled, {"the runtime stopped"}));
}

void CurlMulti::opened(curl_socket_t fd) {
  // A watch left under this number belongs to a socket closed behind our
  // back: the reactor would go on waiting on that closed one, and the new
  // socket's answers would never be seen.
  forget(fd);
  own_.insert(fd);
}

int CurlMulti::close_socket(void* self, curl_socket_t fd) {
  auto* multi = static_cast<CurlMulti*>(self);
  multi->forget(fd);
  multi->own_.erase(fd);
  return ::close(fd);
}

} // namespace tov::http
