/*
 * Checks the automation queue and the reply channel directly, with no server running. Queue tests
 * stay on one thread, so order and end states are exact, while two reply tests move the sending
 * end to another thread. An end is dropped at a chosen point by moving it into a local that dies
 * at once.
 */
#include "ipc/queue.hpp"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace tov::ipc {
namespace {

using namespace std::chrono_literals;

Envelope add_envelope(std::string url) {
  Envelope e;
  e.url = std::move(url);
  return e;
}

Envelope question() {
  Envelope e;
  e.query = "list";
  return e;
}

TEST(AutomationQueueTest, OldestFirstAcrossSenderClones) {
  auto [sender, receiver] = make_automation_queue();
  QueueSender clone = sender;
  ASSERT_TRUE(queue_send(sender, {add_envelope("a"), std::nullopt}));
  ASSERT_TRUE(queue_send(clone, {add_envelope("b"), std::nullopt}));
  auto first = queue_try_recv(receiver);
  auto second = queue_try_recv(receiver);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->envelope.url, "a");
  EXPECT_FALSE(first->reply);
  EXPECT_EQ(second->envelope.url, "b");
  // Empty, not closed: both `sender` and `clone` are still alive.
  EXPECT_EQ(queue_try_recv(receiver).error(), QueueEnd::empty);
}

TEST(AutomationQueueTest, ClosedOnlyWhenNoSenderIsLeft) {
  auto queue = make_automation_queue();
  {
    QueueSender clone = queue.sender;
    // The assignment releases the original sender, and the moved-from `clone` must release nothing
    // when it dies: two senders become one, so the queue is still open below.
    queue.sender = QueueSender(std::move(clone));
  }
  EXPECT_EQ(queue_try_recv(queue.receiver).error(), QueueEnd::empty);
  { auto gone = std::move(queue.sender); }
  EXPECT_EQ(queue_try_recv(queue.receiver).error(), QueueEnd::closed);
}

TEST(AutomationQueueTest, ReplacedReceiverRefusesSendsAndEndsWaitsAtOnce) {
  auto queue = make_automation_queue();
  auto [reply, answer] = reply_channel();
  ASSERT_TRUE(queue_send(queue.sender, {question(), std::move(reply)}));
  auto fresh = make_automation_queue();
  // Destroys the old receiver and with it the queued question and its reply sender, which is what
  // ends the wait below. `queue.sender` still belongs to the old queue.
  queue.receiver = std::move(fresh.receiver);

  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(answer.wait_for(2s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);

  auto refused = queue_send(queue.sender, {add_envelope("c"), std::nullopt});
  ASSERT_FALSE(refused);
  // A refused send hands the message back in its error.
  EXPECT_EQ(refused.error().envelope.url, "c");
}

TEST(ReplyChannelTest, AnswerFromAnotherThread) {
  auto [reply, answer] = reply_channel();
  std::thread answerer([sender = std::move(reply)]() mutable { EXPECT_TRUE(std::move(sender).send("{}")); });
  EXPECT_EQ(answer.wait_for(5s), "{}");
  answerer.join();
}

TEST(ReplyChannelTest, LateAnswerIsRefusedAfterTheWaitEnded) {
  auto [reply, answer] = reply_channel();
  EXPECT_FALSE(answer.wait_for(10ms));
  { auto ended = std::move(answer); }
  EXPECT_FALSE(std::move(reply).send("late"));
}

TEST(ReplyChannelTest, DroppedSenderEndsTheWaitAtOnce) {
  auto [reply, answer] = reply_channel();
  std::thread dropper([sender = std::move(reply)]() mutable { auto gone = std::move(sender); });
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(answer.wait_for(5s));
  // Well under the 5 s allowed, so the drop ended the wait, not the timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  dropper.join();
}

} // namespace
} // namespace tov::ipc
