/*
 * Builds cancellable sleeps from a steady timer whose wait runs under with_cancel.
 */
#include "base/wait.hpp"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tov {

Task<std::expected<void, WaitError>> sleep_until(SteadyClock::time_point deadline, CancelToken token) {
  asio::steady_timer timer(co_await asio::this_coro::executor, deadline);
  // Only the hook cancels the timer, and with_cancel reports that stop.
  boost::system::error_code ignored;
  // The timer can be captured by reference because it lives in this coroutine's frame, and the
  // hook runs only while the wait is pending.
  auto cancel = [&timer] { timer.cancel(); };
  co_return co_await with_cancel(timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored)),
                                 std::move(token), cancel);
}

Task<std::expected<void, WaitError>> sleep(SteadyClock::duration duration, CancelToken token) {
  // The clock is read when sleep is called, not when the task is awaited.
  return sleep_until(SteadyClock::now() + duration, std::move(token));
}

} // namespace tov
