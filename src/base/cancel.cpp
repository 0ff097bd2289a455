#include "base/cancel.hpp"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace tov {

struct detail::CancelState {
  std::mutex mutex;
  std::condition_variable finished; // the running callback has ended
  std::atomic<bool> stopped{false};
  std::map<std::uint64_t, CancelToken::Callback> callbacks; // by id: registration order
  std::uint64_t next_id = 1;
  std::uint64_t running_id = 0; // 0: none running
  std::thread::id running_thread;
  Registration parent_link; // a child's hook on its parent; unhooked when the child goes
};

namespace {

// A callback that throws would leave its waiters blocked for ever: treat it
// as the programming error it is.
void run_callback(CancelToken::Callback& callback) noexcept {
  callback();
}

void stop_state(detail::CancelState& state) {
  std::unique_lock lock(state.mutex);
  if (state.stopped.load(std::memory_order_relaxed))
    return;
  state.stopped.store(true, std::memory_order_release);
  while (!state.callbacks.empty()) {
    auto node = state.callbacks.extract(state.callbacks.begin());
    state.running_id = node.key();
    state.running_thread = std::this_thread::get_id();
    lock.unlock();
    run_callback(node.mapped());
    // NOTE: the captures go before the callback counts as finished, so that an
    // unregistering thread may free what they point to once it stops waiting.
    node = {};
    lock.lock();
    state.running_id = 0;
    state.finished.notify_all();
  }
}

} // namespace

Registration::Registration(Registration&& other) noexcept
    : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}

Registration& Registration::operator=(Registration&& other) noexcept {
  if (this != &other) {
    reset();
    state_ = std::move(other.state_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void Registration::reset() {
  if (!state_)
    return;
  auto state = std::move(state_);
  CancelToken::Callback removed; // destroyed after the lock is released
  {
    std::unique_lock lock(state->mutex);
    if (auto it = state->callbacks.find(id_); it != state->callbacks.end()) {
      removed = std::move(it->second);
      state->callbacks.erase(it);
    } else if (state->running_id == id_ && state->running_thread != std::this_thread::get_id()) {
      state->finished.wait(lock, [&] { return state->running_id != id_; });
    }
  }
  id_ = 0;
}

bool Registration::active() const {
  if (!state_)
    return false;
  std::lock_guard lock(state_->mutex);
  return state_->callbacks.contains(id_);
}

CancelToken::CancelToken() : state_(std::make_shared<detail::CancelState>()) {}

CancelToken CancelToken::child() const {
  CancelToken child;
  std::weak_ptr<detail::CancelState> weak = child.state_;
  // The parent holds only a weak reference: a dropped child unhooks itself
  // (its CancelState's parent_link) instead of piling up in a long-lived parent.
  child.state_->parent_link = on_stop([weak] {
    if (auto state = weak.lock())
      stop_state(*state);
  });
  return child;
}

void CancelToken::stop() const {
  if (state_)
    stop_state(*state_);
}

bool CancelToken::stopped() const noexcept {
  return state_ && state_->stopped.load(std::memory_order_acquire);
}

std::size_t CancelToken::waiting() const {
  if (!state_)
    return 0;
  std::lock_guard lock(state_->mutex);
  return state_->callbacks.size();
}

Registration CancelToken::on_stop(Callback callback) const {
  if (!state_)
    return {};
  std::unique_lock lock(state_->mutex);
  if (state_->stopped.load(std::memory_order_relaxed)) {
    lock.unlock();
    run_callback(callback);
    return {};
  }
  std::uint64_t id = state_->next_id++;
  state_->callbacks.emplace(id, std::move(callback));
  return Registration(state_, id);
}

} // namespace tov
