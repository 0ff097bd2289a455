#pragma once
// Starting a task on a given executor: a strand that other tasks share, so
// that they never run at once and what they all touch needs no lock (a
// download job's task, its workers and its state saver share one strand).
//
// Threads: any thread, as Runtime::spawn and Runtime::detach; after `stop`
// nothing starts and the handle reports `cancelled`.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/runtime.hpp"

namespace tov {

namespace detail {
template <class T> Task<T> run_on(asio::any_io_executor executor, Task<T> task) {
  co_return co_await asio::co_spawn(executor, std::move(task), asio::use_awaitable);
}
} // namespace detail

// Starts `task` on `executor`, a strand of `runtime`; its handle as
// Runtime::spawn gives. NOTE: the handle's end is a small task of its own
// that awaits `task`; only `task` runs on `executor`.
template <class T>
JoinHandle<T> spawn_on(Runtime& runtime, const asio::any_io_executor& executor, Task<T> task) {
  return runtime.spawn(detail::run_on(executor, std::move(task)));
}

// Starts `task` on `executor` with nobody to wait for it; an exception that
// escapes it is logged.
void detach_on(Runtime& runtime, const asio::any_io_executor& executor, Task<void> task);

} // namespace tov
