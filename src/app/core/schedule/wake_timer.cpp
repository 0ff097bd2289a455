/*
 * Runs a thread that owns one timerfd and works through a channel of jobs, each of which arms or
 * disarms the timer and is answered through its own promise. In a second without jobs the thread
 * looks whether the timer went off. Posting never waits for the thread; the loop ends when the
 * channel closes.
 */
#include "app/core/schedule/wake_timer.hpp"

#include <cerrno>

#include <poll.h>
#include <pthread.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include "base/log.hpp"
#include "i18n/i18n.hpp"

namespace tov::app {
namespace {

// A timer that couldn't be made is reported here, to each job in turn.
WakeReply handle(const Result<WakeTimerFd>& timer, const WakeTimerJob& job) {
  if (!timer)
    return fmt::format("timerfd_create failed ({})", timer.error().code());
  // Left all zero for a cancel, which disarms the timer. Setting it replaces the alarm before, so
  // at most one is pending.
  itimerspec spec{};
  if (job.queue_name) {
    spec.it_value.tv_sec = job.due;
    // A zero value would disarm: a due time at the epoch fires at once.
    if (spec.it_value.tv_sec <= 0)
      spec.it_value = {0, 1};
  }
  if (::timerfd_settime(timer->fd.get(), TFD_TIMER_ABSTIME, &spec, nullptr) != 0)
    return fmt::format("timerfd_settime failed ({})", errno);
  // Comes after the setting: the ordinary timer is armed all the same and still goes off if the
  // computer is awake. A cancel gets no such answer.
  if (job.queue_name && !timer->wakes)
    return std::string(i18n::tr("This computer can't be woken by a timer"));
  return std::nullopt;
}

// Whether the timer went off; reading it resets it.
bool went_off(int fd) {
  pollfd poll_fd{fd, POLLIN, 0};
  // With a timeout of 0 this only looks, so the thread gets back to its jobs at once.
  if (::poll(&poll_fd, 1, 0) != 1)
    return false;
  std::uint64_t expirations = 0;
  return ::read(fd, &expirations, sizeof expirations) == sizeof expirations;
}

} // namespace

Result<WakeTimerFd> make_wake_timer() {
  int fd = ::timerfd_create(CLOCK_REALTIME_ALARM, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd >= 0)
    return WakeTimerFd{platform::UniqueFd(fd), true};
  // EPERM: no CAP_WAKE_ALARM; EINVAL: no alarm clock in this kernel.
  if (errno != EPERM && errno != EINVAL)
    return std::unexpected(Error::from_errno("timerfd_create"));
  fd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd < 0)
    return std::unexpected(Error::from_errno("timerfd_create"));
  return WakeTimerFd{platform::UniqueFd(fd), false};
}

void wake_timer_thread(Receiver<WakeTimerJob> jobs, WakeTimerMaker maker,
                       std::function<void(const std::string&)> fired) {
  // Made once, on this thread; a failure is kept and not tried again.
  auto timer = maker();
  std::string last_queue;
  while (true) {
    // The wait doubles as the polling interval: an expiry is noticed when a whole second passes
    // without a job.
    auto [wait, job] = jobs.receive_for(std::chrono::seconds(1));
    if (wait == Receiver<WakeTimerJob>::Wait::closed)
      return;
    if (wait == Receiver<WakeTimerJob>::Wait::timed_out) {
      if (timer && went_off(timer->fd.get())) {
        log::logger("tolvane::win32")->info("wake: the wake timer went off (queue {})", last_queue);
        if (fired)
          fired(last_queue);
      }
      continue;
    }
    WakeReply reply = handle(timer, *job);
    // Remembered for the log line and `fired`, as the timer itself carries no name. A cancel
    // leaves it alone.
    if (job->queue_name)
      last_queue = *job->queue_name;
    job->reply->set_value(std::move(reply));
  }
}

WakeThread spawn_wake_thread(WakeTimerMaker maker, std::function<void(const std::string&)> fired) {
  auto [sender, receiver] = make_channel<WakeTimerJob>();
  auto thread = start_thread(
      {.name = "tov-wake", .stack_bytes = k_default_stack},
      [receiver = std::move(receiver), maker = std::move(maker), fired = std::move(fired)]() mutable {
        wake_timer_thread(std::move(receiver), std::move(maker), std::move(fired));
      });
  if (!thread) {
    // The job queue's other end went with the refused work: every arm is
    // answered "the wake timer's thread is gone".
    log::logger("tolvane::win32")
        ->warn("wake: the wake timer's thread could not start: {}", thread.error().message());
    return {{}, std::move(sender)};
  }
  return {std::move(*thread), std::move(sender)};
}

std::future<WakeReply> post_to_timer_thread(const Sender<WakeTimerJob>& jobs,
                                            std::optional<std::string> queue_name, std::int64_t due) {
  // Shared with the job, so that this side can still answer when the channel doesn't take it. One
  // side alone sets the value: a second `set_value` would throw.
  auto reply = std::make_shared<std::promise<WakeReply>>();
  auto answer = reply->get_future();
  if (!jobs.send({reply, std::move(queue_name), due}))
    reply->set_value(std::string(i18n::tr("the wake timer's thread is gone")));
  return answer;
}

WakeReply send_to_timer_thread(const Sender<WakeTimerJob>& jobs, std::optional<std::string> queue_name,
                               std::int64_t due) {
  auto answer = post_to_timer_thread(jobs, std::move(queue_name), due);
  // Giving up drops the answer, not the job: it stays in the channel and may still be carried out.
  if (answer.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
    return std::string(i18n::tr("the wake timer's thread is gone"));
  return answer.get();
}

} // namespace tov::app
