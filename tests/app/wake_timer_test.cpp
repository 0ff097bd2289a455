// The wake timer thread with a real timerfd: arming, cancelling, the timer
// going off, and the answers when the computer cannot be woken.

#include "app/core/schedule/wake_timer.hpp"

#include <latch>

#include <gtest/gtest.h>
#include <sys/timerfd.h>

namespace tov::app::test {
namespace {

constexpr std::string_view k_cannot_wake = "This computer can't be woken by a timer";

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

TEST(WakeTimer, ArmedTimerGoesOffAndIsLoggedForItsQueue) {
  auto probe = make_wake_timer();
  ASSERT_TRUE(probe) << probe.error().message();
  std::latch fired(1);
  std::string fired_for;
  auto wake = spawn_wake_thread(make_wake_timer, [&](const std::string& queue) {
    fired_for = queue;
    fired.count_down();
  });
  EXPECT_EQ(send_to_timer_thread(wake.jobs, std::nullopt, 0), std::nullopt); // nothing armed yet
  // A due time just passed goes off at once.
  auto reply = send_to_timer_thread(wake.jobs, "Main queue", unix_now() - 1);
  EXPECT_EQ(reply, probe->wakes ? WakeReply{} : WakeReply{std::string(k_cannot_wake)});
  fired.wait();
  EXPECT_EQ(fired_for, "Main queue");
}

TEST(WakeTimer, AnswersWithoutAWakingTimer) {
  struct Case {
    const char* name;
    WakeTimerMaker maker;
    std::optional<std::string> arm_reply;
    std::optional<std::string> cancel_reply;
  } cases[] = {
      {"ordinary clock",
       [] {
         return Result<WakeTimerFd>(
             WakeTimerFd{platform::UniqueFd(::timerfd_create(CLOCK_REALTIME, 0)), false});
       },
       std::string(k_cannot_wake), std::nullopt},
      {"no timer",
       [] { return Result<WakeTimerFd>(std::unexpected(Error::from_errno(EMFILE, "timerfd_create"))); },
       "timerfd_create failed (24)", "timerfd_create failed (24)"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto wake = spawn_wake_thread(c.maker);
    EXPECT_EQ(send_to_timer_thread(wake.jobs, "Q", unix_now() + 86400), c.arm_reply);
    EXPECT_EQ(send_to_timer_thread(wake.jobs, std::nullopt, 0), c.cancel_reply);
  }
}

TEST(WakeTimer, GoneThreadIsReported) {
  auto [sender, receiver] = make_channel<WakeTimerJob>();
  { auto gone = std::move(receiver); }
  EXPECT_EQ(send_to_timer_thread(sender, "Q", 1), "the wake timer's thread is gone");
}

} // namespace
} // namespace tov::app::test
