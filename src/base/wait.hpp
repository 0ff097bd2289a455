#pragma once
// Waits that a cancel token can cut short, for tasks of a Runtime.
//
// Asio 1.74 has no per-operation cancellation, so a wait here registers a stop
// callback that posts a cancel hook to the task's own strand; the hook cancels
// the timer, socket or transfer the task is suspended on, and the wait ends
// with `cancelled` within a few milliseconds of the stop.
//
// Threads: every function here is awaited from inside a task of a Runtime
// (started by Runtime::spawn or detach, so it runs on a strand). The token may
// be stopped from any thread.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <cassert>
#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <type_traits>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "base/wait_error.hpp"

namespace tov {

using SteadyClock = std::chrono::steady_clock;

// Sleeps for `duration` (until `deadline`); `cancelled` as soon as `token`
// stops, also when it was stopped before.
Task<std::expected<void, WaitError>> sleep(SteadyClock::duration duration, CancelToken token);
Task<std::expected<void, WaitError>> sleep_until(SteadyClock::time_point deadline, CancelToken token);

// Awaits `operation`; when `token` stops first, runs `cancel_hook` on this
// task's strand so that the operation ends soon (e.g. `[&] { timer.cancel(); }`
// or `[&] { socket.cancel(); }`), and gives `cancelled`.
//
// - Once the token is stopped the result is `cancelled`, even when the
//   operation happened to finish at the same moment; its value is dropped, and
//   an exception it ended with (say, the "operation aborted" that the hook
//   caused) is swallowed. Otherwise its exceptions pass through.
// - The hook only ever runs while the operation is pending, so it may refer to
//   objects of the calling frame.
template <class T, class Hook>
Task<std::expected<T, WaitError>> with_cancel(Task<T> operation, CancelToken token, Hook cancel_hook);

// As with_cancel, and ends with `timed_out` when `limit` passes first.
template <class T, class Hook>
Task<std::expected<T, WaitError>> with_timeout(Task<T> operation, SteadyClock::duration limit,
                                               CancelToken token, Hook cancel_hook);

// ---- implementation -------------------------------------------------------

namespace detail {

// Clears the flag when the wait ends: a hook posted late finds it cleared and
// does nothing. Only touched on the task's strand.
struct Disarm {
  std::shared_ptr<bool> armed;
  ~Disarm() { *armed = false; }
};

inline std::unexpected<WaitError> cancelled() {
  return std::unexpected(WaitError(WaitErrorKind::cancelled));
}

} // namespace detail

template <class T, class Hook>
Task<std::expected<T, WaitError>> with_cancel(Task<T> operation, CancelToken token, Hook cancel_hook) {
  if (token.stopped())
    co_return detail::cancelled();
  Runtime* runtime = Runtime::current();
  assert(runtime && "with_cancel is awaited from a task");
  auto executor = co_await asio::this_coro::executor;
  auto armed = std::make_shared<bool>(true);
  detail::Disarm disarm{armed};
  Registration registration =
      token.on_stop([executor, armed, gate = runtime->gate(), hook = std::move(cancel_hook)]() mutable {
        gate->if_open([&] {
          asio::post(executor, [armed = std::move(armed), hook = std::move(hook)]() mutable {
            if (*armed)
              hook();
          });
        });
      });

  std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};
  std::exception_ptr error;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(operation);
      result = true;
    } else {
      result.emplace(co_await std::move(operation));
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (token.stopped())
    co_return detail::cancelled();
  if (error)
    std::rethrow_exception(error);
  if constexpr (std::is_void_v<T>)
    co_return std::expected<void, WaitError>{};
  else
    co_return std::move(*result);
}

template <class T, class Hook>
Task<std::expected<T, WaitError>> with_timeout(Task<T> operation, SteadyClock::duration limit,
                                               CancelToken token, Hook cancel_hook) {
  CancelToken inner = token.child();
  // Shared with the timer's handler, which may run after this frame is gone
  // (it is always called, if only with "operation aborted").
  auto expired = std::make_shared<bool>(false);
  asio::steady_timer timer(co_await asio::this_coro::executor, limit);
  timer.async_wait([expired, inner](const boost::system::error_code& error) {
    if (!error) {
      *expired = true;
      inner.stop();
    }
  });
  auto result = co_await with_cancel(std::move(operation), inner, std::move(cancel_hook));
  timer.cancel();
  if (!result && *expired && !token.stopped())
    co_return std::unexpected(WaitError(WaitErrorKind::timed_out));
  co_return result;
}

} // namespace tov
