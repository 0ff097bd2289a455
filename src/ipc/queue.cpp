/*
 * Keeps a mutex-guarded deque that the senders and one receiver share through a shared_ptr. The
 * state counts the live senders and records that the receiver has left, so each side learns of the
 * other's end from its own later calls. Nothing here wakes the receiver; it has to poll.
 */
#include "ipc/queue.hpp"

#include <deque>
#include <mutex>

namespace tov::ipc {

namespace detail {
struct QueueState {
  std::mutex mutex;
  std::deque<QueuedRequest> requests;
  // Counts the QueueSender objects that hold this state. A moved-from sender holds none, so a move
  // leaves the number as it is.
  std::size_t senders = 0;
  bool receiver_gone = false;
};
} // namespace detail

QueueSender::QueueSender(std::shared_ptr<detail::QueueState> state) : state_(std::move(state)) {
  if (!state_)
    return;
  std::lock_guard lock(state_->mutex);
  ++state_->senders;
}

QueueSender::QueueSender(const QueueSender& other) : state_(other.state_) {
  if (state_) {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
}

QueueSender& QueueSender::operator=(const QueueSender& other) {
  if (this != &other) {
    // The copy is counted first; the move then releases the old state and takes over that count.
    // Two senders of one queue go 2, 3, 2.
    QueueSender copy(other);
    *this = std::move(copy);
  }
  return *this;
}

QueueSender& QueueSender::operator=(QueueSender&& other) noexcept {
  if (this != &other) {
    release();
    state_ = std::move(other.state_);
  }
  return *this;
}

QueueSender::~QueueSender() {
  release();
}

void QueueSender::release() {
  // Held until the lock is let go: this may be the state's last owner.
  std::shared_ptr<detail::QueueState> state = std::move(state_);
  if (!state)
    return;
  std::lock_guard lock(state->mutex);
  --state->senders;
}

std::expected<void, QueuedRequest> QueueSender::send(QueuedRequest request) const {
  if (!state_)
    return std::unexpected(std::move(request));
  std::lock_guard lock(state_->mutex);
  if (state_->receiver_gone)
    return std::unexpected(std::move(request));
  state_->requests.push_back(std::move(request));
  return {};
}

QueueReceiver& QueueReceiver::operator=(QueueReceiver&& other) noexcept {
  if (this != &other) {
    close();
    state_ = std::move(other.state_);
  }
  return *this;
}

QueueReceiver::~QueueReceiver() {
  close();
}

void QueueReceiver::close() {
  if (!state_)
    return;
  std::deque<QueuedRequest> dropped;
  {
    std::lock_guard lock(state_->mutex);
    // Flag and swap share one lock, so a racing send either lands in the batch dropped here or
    // sees the flag and fails.
    state_->receiver_gone = true;
    dropped.swap(state_->requests);
  }
  // Dropped outside the lock: each reply sender wakes its requester.
  dropped.clear();
  state_.reset();
}

std::expected<QueuedRequest, QueueEnd> QueueReceiver::try_recv() {
  if (!state_)
    return std::unexpected(QueueEnd::closed);
  std::lock_guard lock(state_->mutex);
  // Requests left by departed senders still come out; closed is given only once the deque is empty
  // too.
  if (state_->requests.empty())
    return std::unexpected(state_->senders == 0 ? QueueEnd::closed : QueueEnd::empty);
  QueuedRequest request = std::move(state_->requests.front());
  state_->requests.pop_front();
  return request;
}

AutomationQueue make_automation_queue() {
  auto state = std::make_shared<detail::QueueState>();
  return {QueueSender(state), QueueReceiver(state)};
}

} // namespace tov::ipc
