#pragma once
// A reply channel: room for exactly one answer text, made per request that
// needs an answer. The requester keeps the receiver and waits a bounded time;
// the sender travels with the request to the application, which answers once
// without ever waiting. The application tells when it has taken the request
// up: a long answer (the status of a list of many thousand downloads) then
// takes what its writing takes, while a program that never takes the request
// up is still told within the short bound.
//
// Threads: the two ends may live on different threads; each end is used by
// one thread at a time. Dropping the sender without an answer wakes a waiting
// receiver at once with nothing.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace tov::ipc {

namespace detail {
struct ReplySlot;
}

class ReplySender {
public:
  explicit ReplySender(std::shared_ptr<detail::ReplySlot> slot) : slot_(std::move(slot)) {}
  ReplySender(ReplySender&&) noexcept = default;
  ReplySender& operator=(ReplySender&& other) noexcept;
  ReplySender(const ReplySender&) = delete;
  ReplySender& operator=(const ReplySender&) = delete;
  ~ReplySender();

  // Hands the answer over and gives up the sender. False when the requester no
  // longer waits (the answer is then dropped). Never blocks.
  bool send(std::string answer) &&;

  // The application has taken the request up and answers it in this pass.
  // Never blocks.
  void taken() const;

private:
  void drop();
  std::shared_ptr<detail::ReplySlot> slot_;
};

class ReplyReceiver {
public:
  explicit ReplyReceiver(std::shared_ptr<detail::ReplySlot> slot) : slot_(std::move(slot)) {}
  ReplyReceiver(ReplyReceiver&&) noexcept = default;
  ReplyReceiver& operator=(ReplyReceiver&& other) noexcept;
  ReplyReceiver(const ReplyReceiver&) = delete;
  ReplyReceiver& operator=(const ReplyReceiver&) = delete;
  ~ReplyReceiver();

  // The answer, or nothing once `bound` has passed or at once when the sender
  // was dropped without one. A request the application has taken up by then
  // is waited for until `taken_bound` (from the start) instead.
  std::optional<std::string> wait_for(std::chrono::milliseconds bound,
                                      std::chrono::milliseconds taken_bound = std::chrono::milliseconds(0));

private:
  void drop();
  std::shared_ptr<detail::ReplySlot> slot_;
};

std::pair<ReplySender, ReplyReceiver> reply_channel();

} // namespace tov::ipc
