/*
 * Passes one text between two threads through a mutex-guarded slot that both ends own. Sending
 * stores the answer and then drops the sender, and that drop does the waking, answer or not. Each
 * end sets a flag when it goes, which the other checks under the lock.
 */
#include "ipc/reply.hpp"

#include <condition_variable>
#include <mutex>

namespace tov::ipc {

namespace detail {
struct ReplySlot {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<std::string> answer;
  bool sender_gone = false;
  bool receiver_gone = false;
  bool taken = false;
};
} // namespace detail

ReplySender& ReplySender::operator=(ReplySender&& other) noexcept {
  if (this != &other) {
    drop();
    slot_ = std::move(other.slot_);
  }
  return *this;
}

ReplySender::~ReplySender() {
  drop();
}

void ReplySender::drop() {
  if (!slot_)
    return;
  {
    std::lock_guard lock(slot_->mutex);
    slot_->sender_gone = true;
  }
  // Notified before the reset, since this may be the slot's last owner.
  slot_->changed.notify_all();
  slot_.reset();
}

bool ReplySender::send(std::string answer) && {
  if (!slot_)
    return false;
  bool taken = false;
  {
    std::lock_guard lock(slot_->mutex);
    if (!slot_->receiver_gone) {
      slot_->answer = std::move(answer);
      taken = true;
    }
  }
  drop();
  return taken;
}

void ReplySender::taken() const {
  if (!slot_)
    return;
  {
    std::lock_guard lock(slot_->mutex);
    slot_->taken = true;
  }
  slot_->changed.notify_all();
}

ReplyReceiver& ReplyReceiver::operator=(ReplyReceiver&& other) noexcept {
  if (this != &other) {
    drop();
    slot_ = std::move(other.slot_);
  }
  return *this;
}

ReplyReceiver::~ReplyReceiver() {
  drop();
}

void ReplyReceiver::drop() {
  if (!slot_)
    return;
  // slot_ stays set here so that the mutex outlives the guard; the destructor or the assignment
  // lets go of it afterwards.
  std::lock_guard lock(slot_->mutex);
  slot_->receiver_gone = true;
  slot_->answer.reset();
}

std::optional<std::string> ReplyReceiver::wait_for(std::chrono::milliseconds bound,
                                                   std::chrono::milliseconds taken_bound) {
  if (!slot_)
    return std::nullopt;
  const auto start = std::chrono::steady_clock::now();
  std::unique_lock lock(slot_->mutex);
  auto done = [&] { return slot_->answer.has_value() || slot_->sender_gone; };
  // With a bound of 2 s and a taken_bound of 10 s, a request taken up at 1.5 s ends the first wait
  // and is then waited for until 10 s from the start, not 11.5 s. With the default of 0, taken
  // changes nothing.
  const bool longer = taken_bound > bound;
  slot_->changed.wait_until(lock, start + bound, [&] { return done() || (longer && slot_->taken); });
  if (!done() && longer && slot_->taken)
    slot_->changed.wait_until(lock, start + taken_bound, done);
  return std::exchange(slot_->answer, std::nullopt);
}

std::pair<ReplySender, ReplyReceiver> reply_channel() {
  auto slot = std::make_shared<detail::ReplySlot>();
  return {ReplySender(slot), ReplyReceiver(slot)};
}

} // namespace tov::ipc
