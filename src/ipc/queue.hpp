#pragma once
// The one in-process queue through which every request reaches the
// application object: channel connections, the first start's own request and
// the remote control produce; the thread that owns the application object
// consumes in its logic step. First in, first out, no capacity limit (the
// producers bound what is in flight).
//
//   auto [sender, receiver] = make_automation_queue();
//   // producer (any thread), a request that needs an answer:
//   auto [reply, answer] = reply_channel();
//   queue_send(sender, {envelope, std::move(reply)});   // then wake the UI
//   answer.wait_for(2s);
//   // producer, a request that needs none (an add): no reply channel
//   queue_send(sender, {envelope, std::nullopt});
//   // consumer (owner thread), never waits:
//   while (auto request = queue_try_recv(receiver)) {
//     if (request->reply) std::move(*request->reply).send(answer_text);
//     else carry_out(request->envelope);
//   }
//
// Dropping the receiver closes the queue for good: later sends fail and hand
// the request back, and the requests still queued are dropped, which ends
// their requesters' waits at once. Teardown closes it by putting a fresh
// receiver in place of the old one.
//
// Threads: senders are copied (cloned) freely and used from any thread; the
// receiver belongs to one thread. The queue synchronises itself.

#include <expected>
#include <memory>
#include <optional>
#include <utility>

#include "ipc/envelope.hpp"
#include "ipc/reply.hpp"

namespace tov::ipc {

struct QueuedRequest {
  Envelope envelope;
  std::optional<ReplySender> reply; // present only when the producer waits
};

namespace detail {
struct QueueState;
}

class QueueSender {
public:
  // A null state makes a sender whose sends all fail.
  explicit QueueSender(std::shared_ptr<detail::QueueState> state);
  QueueSender(const QueueSender& other);
  QueueSender& operator=(const QueueSender& other);
  QueueSender(QueueSender&& other) noexcept = default;
  QueueSender& operator=(QueueSender&& other) noexcept;
  ~QueueSender();

  // Success, or the request back when the receiver is gone.
  std::expected<void, QueuedRequest> send(QueuedRequest request) const;

private:
  void release();
  std::shared_ptr<detail::QueueState> state_;
};

// What queue_try_recv gives when it has no request.
enum class QueueEnd { empty, closed };

class QueueReceiver {
public:
  explicit QueueReceiver(std::shared_ptr<detail::QueueState> state) : state_(std::move(state)) {}
  QueueReceiver(QueueReceiver&&) noexcept = default;
  QueueReceiver& operator=(QueueReceiver&& other) noexcept;
  QueueReceiver(const QueueReceiver&) = delete;
  QueueReceiver& operator=(const QueueReceiver&) = delete;
  ~QueueReceiver();

  // The oldest request; `empty` when none is queued now, `closed` when none is
  // queued and no sender is left. Never waits.
  std::expected<QueuedRequest, QueueEnd> try_recv();

private:
  void close();
  std::shared_ptr<detail::QueueState> state_;
};

struct AutomationQueue {
  QueueSender sender;
  QueueReceiver receiver;
};
AutomationQueue make_automation_queue();

inline std::expected<void, QueuedRequest> queue_send(const QueueSender& sender, QueuedRequest request) {
  return sender.send(std::move(request));
}
inline std::expected<QueuedRequest, QueueEnd> queue_try_recv(QueueReceiver& receiver) {
  return receiver.try_recv();
}

} // namespace tov::ipc
