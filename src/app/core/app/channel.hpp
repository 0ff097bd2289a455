#pragma once
// A queue between threads whose receiver learns when every sender is gone:
// the keep-awake requests, the wake timer's jobs, the process watch's event.
//
// Threads: senders on any thread; one receiver.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tov::app {

template <class T> class ChannelState {
public:
  bool send(T value) {
    std::lock_guard lock(mutex_);
    if (!receiver_alive_)
      return false;
    queue_.push_back(std::move(value));
    ready_.notify_one();
    return true;
  }
  enum class Wait : std::uint8_t { value, timed_out, closed };
  // Up to `limit` (none: without limit) for the next value.
  std::pair<Wait, std::optional<T>> receive(std::optional<std::chrono::milliseconds> limit) {
    std::unique_lock lock(mutex_);
    auto ready = [&] { return !queue_.empty() || senders_ == 0; };
    if (!limit)
      ready_.wait(lock, ready);
    else if (!ready_.wait_for(lock, *limit, ready))
      return {Wait::timed_out, std::nullopt};
    if (queue_.empty())
      return {Wait::closed, std::nullopt};
    T value = std::move(queue_.front());
    queue_.pop_front();
    return {Wait::value, std::move(value)};
  }
  void add_sender() {
    std::lock_guard lock(mutex_);
    ++senders_;
  }
  void drop_sender() {
    std::lock_guard lock(mutex_);
    if (--senders_ == 0)
      ready_.notify_all();
  }
  void drop_receiver() {
    std::lock_guard lock(mutex_);
    receiver_alive_ = false;
  }

private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> queue_;
  int senders_ = 0;
  bool receiver_alive_ = true;
};

template <class T> class Sender {
public:
  explicit Sender(std::shared_ptr<ChannelState<T>> state) : state_(std::move(state)) { state_->add_sender(); }
  Sender(const Sender& other) : Sender(other.state_) {}
  Sender(Sender&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() {
    if (state_)
      state_->drop_sender();
  }
  // False when the receiver is gone.
  bool send(T value) const { return state_ && state_->send(std::move(value)); }

private:
  std::shared_ptr<ChannelState<T>> state_;
};

template <class T> class Receiver {
public:
  using Wait = typename ChannelState<T>::Wait;
  explicit Receiver(std::shared_ptr<ChannelState<T>> state) : state_(std::move(state)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) noexcept = default;
  ~Receiver() {
    if (state_)
      state_->drop_receiver();
  }
  // The next value; none once every sender is gone and nothing is left.
  std::optional<T> receive() { return state_->receive(std::nullopt).second; }
  std::pair<Wait, std::optional<T>> receive_for(std::chrono::milliseconds limit) {
    return state_->receive(limit);
  }
  std::optional<T> try_receive() { return state_->receive(std::chrono::milliseconds(0)).second; }

private:
  std::shared_ptr<ChannelState<T>> state_;
};

template <class T> std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto state = std::make_shared<ChannelState<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

} // namespace tov::app
