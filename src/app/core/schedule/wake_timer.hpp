#pragma once
// The wake timer thread ("tov-wake"): it owns one timer that can wake the
// computer from sleep (a timerfd on CLOCK_REALTIME_ALARM) and arms or
// cancels it for the scheduler, which waits for each answer. Without the
// right to wake the computer (CAP_WAKE_ALARM) the timer is an ordinary one:
// arming succeeds, and the answer says the computer can't be woken by it.
//
// Threads: the thread alone touches the timer; senders on any thread.

#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "app/core/app/channel.hpp"
#include "base/error.hpp"
#include "base/thread.hpp"
#include "platform/unique_fd.hpp"

namespace tov::app {

// The answer to a job: none = done, else the error sentence.
using WakeReply = std::optional<std::string>;

struct WakeTimerJob {
  std::shared_ptr<std::promise<WakeReply>> reply;
  std::optional<std::string> queue_name; // none: cancel the timer
  std::int64_t due = 0;                  // seconds since 1970-01-01 UTC
};

// The timer as its maker gives it: the descriptor, and whether it can wake
// the computer.
struct WakeTimerFd {
  platform::UniqueFd fd;
  bool wakes = false;
};
using WakeTimerMaker = std::function<Result<WakeTimerFd>()>;

// CLOCK_REALTIME_ALARM when allowed, else CLOCK_REALTIME.
Result<WakeTimerFd> make_wake_timer();

// The thread body; ends when every sender is gone. `fired` is told the queue
// name each time the timer went off (after the log line).
void wake_timer_thread(Receiver<WakeTimerJob> jobs, WakeTimerMaker maker = make_wake_timer,
                       std::function<void(const std::string&)> fired = {});

// The scheduler's side: the thread and the job queue's sending end.
struct WakeThread {
  Thread thread; // declared first: joined after the sender below closed the queue
  Sender<WakeTimerJob> jobs;
};
WakeThread spawn_wake_thread(WakeTimerMaker maker = make_wake_timer,
                             std::function<void(const std::string&)> fired = {});

// Arms (a name) or cancels (none) without waiting: the answer comes
// through the future; one already answered "the wake timer's thread is
// gone" when the thread has ended.
std::future<WakeReply> post_to_timer_thread(const Sender<WakeTimerJob>& jobs,
                                            std::optional<std::string> queue_name, std::int64_t due);

// The same, waiting for the answer at most 5 s (then the thread counts as
// gone). Not for the UI thread.
WakeReply send_to_timer_thread(const Sender<WakeTimerJob>& jobs, std::optional<std::string> queue_name,
                               std::int64_t due);

} // namespace tov::app
