#pragma once
// The asynchronous runtime: one thread (by default) running the io_context
// for tasks, a thread pool for blocking work (flushes, digests, disk
// queries), and write lanes: one thread per key for work that must run in
// order and that many tasks hand over in small pieces (part-file writes, keyed
// by the file's device).
//
// A task is a `Task<T>` (an Asio awaitable) started with `spawn` or `detach`;
// each task runs on its own strand, so a task never runs on two threads at
// once, and a stop callback can post to the task's executor to cancel the
// timer or socket it waits on (see base/wait.hpp).
//
// Threads:
// - `create`, `stop`, the destructor, `JoinHandle::join`, `block_on`: plain
//   threads only, never a task thread nor a blocking job (they block).
// - `spawn`, `detach`, `post_blocking`, `post_in_lane`, `make_strand`: any
//   thread. After `stop`
//   they do nothing: the handle of a refused task reports `cancelled`.
// - `run_blocking`, `JoinHandle::wait`, and everything in base/wait.hpp: from
//   inside a task of a Runtime.
//
// NOTE: g++ 12 miscompiles a lambda that captures something with a destructor
// (a shared_ptr, a string) when the lambda is a temporary inside an expression
// that also holds a co_await: the captures are built in one place and the
// closure read from another, so references are lost or freed twice. Bind such
// a lambda to a local first:
//     auto job = [state] { return write_all(*state); };   // not inline
//     auto written = co_await run_blocking(std::move(job));
// This holds for every lambda in such an expression (jobs, cancel hooks,
// callbacks), not only those handed to the runtime.
//
// Stopping abandons what is pending: queued and suspended tasks are destroyed
// without being resumed (their destructors run), blocking jobs not yet started
// are dropped, and a blocking job already running is waited for.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>

#include "base/cancel.hpp"
#include "base/error.hpp"
#include "base/gate.hpp"
#include "base/handoff.hpp"
#include "base/thread.hpp"
#include "base/wait_error.hpp"

namespace tov {

namespace asio = boost::asio;

template <class T> using Task = asio::awaitable<T>;

struct RuntimeOptions {
  // 0: one. The tasks only wait (for sockets, timers and the blocking work
  // they hand on), so one thread keeps up with many connections; every more
  // thread costs a wake-up and a lock hand-over for each hand-over between
  // tasks, measured at a third of the CPU of a fast download.
  unsigned task_threads = 0;
  unsigned blocking_threads = 0; // 0: one per processor, 2 to 8
};

// The most write lanes a runtime starts; further keys share them.
inline constexpr std::size_t k_write_lanes = 8;

template <class T> class JoinHandle;

class Runtime {
public:
  static Result<std::unique_ptr<Runtime>> create(RuntimeOptions options = {});
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Stops the task threads and the blocking pool and waits for them; pending
  // work is abandoned (see above). Idempotent.
  void stop();

  // The runtime whose task thread this is; nullptr elsewhere (plain threads,
  // blocking-pool threads).
  static Runtime* current() noexcept;
  bool on_task_thread() const noexcept { return current() == this; }

  std::size_t task_threads() const noexcept { return task_threads_; }
  std::size_t blocking_threads() const noexcept { return blocking_threads_; }

  // Starts `task` on a strand of its own. The handle may be waited on, or
  // dropped: the task goes on either way.
  template <class T> JoinHandle<T> spawn(Task<T> task);
  // Starts `task` with nobody to wait for it; an exception that escapes it is
  // logged.
  void detach(Task<void> task);
  // Runs `task` and blocks this plain thread until it ends.
  template <class T> std::expected<T, WaitError> block_on(Task<T> task);

  // Runs `job` on the blocking pool; nobody waits for it.
  template <class Fn> void post_blocking(Fn job);
  // Starts `job` on the blocking pool and returns at once: the caller goes
  // on and takes the result later with the handle's `wait` (from a task; a
  // stopping runtime drops the waiting task, as with run_blocking).
  template <class Fn> JoinHandle<std::invoke_result_t<Fn&>> spawn_blocking(Fn job);

  // The same on the write lane of `key`: the jobs of one key run one at a
  // time, in the order they were posted, on a thread of their own, which is
  // still running the last job when the next arrives far more often than a
  // pool thread is (so no thread is woken for it).
  template <class Fn> void post_in_lane(std::uint64_t key, Fn job);
  template <class Fn> JoinHandle<std::invoke_result_t<Fn&>> spawn_in_lane(std::uint64_t key, Fn job);

  // For I/O objects (timers, sockets) that outside callers share with tasks.
  // After `stop` the strand is empty and the io_context gone.
  asio::any_io_executor make_strand();
  asio::io_context& io_context() noexcept { return *io_; }

  // Runs `hook` inside `stop`, once the task threads and the blocking pool
  // have ended and before the io_context is destroyed: nothing else runs then,
  // so a hook may touch state that only the runtime's handlers touch (an
  // object that holds its own pending work lets go of it there). Any thread;
  // a hook given after `stop` is dropped.
  void at_stop(std::function<void()> hook);
  // The same for a hook that only matters while `owner` lives: once the owner
  // is gone the hook is dropped, so objects made by the thousand (one per job)
  // do not pile up hooks until the runtime stops.
  void at_stop(std::weak_ptr<const void> owner, std::function<void()> hook);
  // How many stop hooks are held (for tests).
  std::size_t stop_hook_count();

  // Internal: the runtime's gate, for stop callbacks (base/wait.hpp).
  const std::shared_ptr<detail::Gate>& gate() const noexcept { return gate_; }

private:
  Runtime(std::size_t task_threads, std::size_t blocking_threads);
  Result<void> start();
  void run_thread();
  asio::thread_pool& lane(std::uint64_t key);

  std::size_t task_threads_;
  std::size_t blocking_threads_;
  std::shared_ptr<detail::Gate> gate_;
  // Reset in stop(): the pool first (it may post to io_), then io_.
  std::unique_ptr<asio::io_context> io_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  std::unique_ptr<asio::thread_pool> pool_;
  std::mutex lanes_mutex_;
  struct Lane {
    std::uint64_t key;
    std::unique_ptr<asio::thread_pool> thread;
  };
  std::vector<Lane> lanes_; // started on first use, at most k_write_lanes
  std::vector<Thread> threads_;
  std::mutex stop_mutex_;
  bool stopped_ = false;
  std::mutex hooks_mutex_;
  struct StopHook {
    std::weak_ptr<const void> owner;
    bool owned = false;
    std::function<void()> run;
  };
  std::vector<StopHook> stop_hooks_;
  std::size_t prune_at_ = 64; // owned hooks of dead owners are swept past this
};

// The end of a spawned task: its result once it has ended. `join` and `wait`
// consume the handle (one wait per task).
template <class T> class [[nodiscard]] JoinHandle {
public:
  using Value = std::expected<T, WaitError>;

  JoinHandle() = default;
  bool valid() const noexcept { return handoff_ != nullptr; }
  // The task has ended (its result is waiting).
  bool finished() const { return handoff_ && handoff_->ready(); }

  // Blocks this plain thread until the task ends. `panicked` when an
  // exception escaped the task; `cancelled` when the runtime stopped first.
  Value join() {
    assert(Runtime::current() == nullptr && "join blocks: not on a task thread");
    if (!handoff_)
      return std::unexpected(WaitError(WaitErrorKind::cancelled, "no task"));
    return std::exchange(handoff_, nullptr)->wait_blocking();
  }

  // From a task: the same result, without blocking a thread.
  Task<Value> wait() { return detail::wait_handoff(take(), std::nullopt, gate_); }
  // Ends with `cancelled` as soon as `token` stops; the task itself goes on
  // and its result is dropped.
  Task<Value> wait(CancelToken token) { return detail::wait_handoff(take(), std::move(token), gate_); }

private:
  friend class Runtime;
  JoinHandle(std::shared_ptr<detail::Handoff<T>> handoff, std::shared_ptr<detail::Gate> gate)
      : handoff_(std::move(handoff)), gate_(std::move(gate)) {}

  std::shared_ptr<detail::Handoff<T>> take() {
    assert(handoff_ && "a task handle is waited on once");
    if (handoff_)
      return std::exchange(handoff_, nullptr);
    auto none = std::make_shared<detail::Handoff<T>>(WaitError(WaitErrorKind::cancelled, "no task"));
    none->abandon();
    return none;
  }

  std::shared_ptr<detail::Handoff<T>> handoff_;
  std::shared_ptr<detail::Gate> gate_;
};

// Runs `job` on the blocking pool of the current runtime and resumes this
// task with its result. An exception thrown by `job` is rethrown here, as if
// it had run in the task.
template <class Fn> Task<std::invoke_result_t<Fn&>> run_blocking(Fn job);

// The same, but a stop of `token` ends the wait at once with `cancelled`.
// NOTE: the job then goes on in the background and its result is dropped, so
// it must own everything it touches (capture by value, not by reference).
template <class Fn>
Task<std::expected<std::invoke_result_t<Fn&>, WaitError>> run_blocking(Fn job, CancelToken token);

// ---- implementation -------------------------------------------------------

namespace detail {

void report_panic(std::string_view what);
inline std::string exception_text(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an exception that is not a std::exception";
  }
}

template <class T> Task<void> run_task(Task<T> task, Completer<T> done) {
  std::exception_ptr error;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      done.set_value({});
    } else {
      done.set_value(co_await std::move(task));
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    std::string what = exception_text(error);
    report_panic(what);
    done.set_value(std::unexpected(WaitError(WaitErrorKind::panicked, std::move(what))));
  }
}

// Hands `job` to `post` (which queues it on some thread) and returns the
// handoff that will carry its result.
template <class Post, class Fn, class R = std::invoke_result_t<Fn&>>
std::shared_ptr<Handoff<R>> start_job(Post&& post, Fn job) {
  auto handoff = std::make_shared<Handoff<R>>();
  // The job and its captures are destroyed before the waiter learns the
  // result, so that the waiter never finds a copy of something it shares
  // with the job (an open file, say) still held by this thread.
  post([done = Completer<R>(handoff), job = std::optional<Fn>(std::move(job))]() mutable {
    try {
      if constexpr (std::is_void_v<R>) {
        (*job)();
        job.reset();
        done.set_value({});
      } else {
        R result = (*job)();
        job.reset();
        done.set_value(std::move(result));
      }
    } catch (...) {
      job.reset();
      done.set_exception(std::current_exception());
    }
  });
  return handoff;
}

template <class Fn> auto start_blocking(Runtime& runtime, Fn job) {
  return start_job([&](auto wrapped) { runtime.post_blocking(std::move(wrapped)); }, std::move(job));
}

template <class Fn> auto start_in_lane(Runtime& runtime, std::uint64_t key, Fn job) {
  return start_job([&](auto wrapped) { runtime.post_in_lane(key, std::move(wrapped)); }, std::move(job));
}

} // namespace detail

template <class T> JoinHandle<T> Runtime::spawn(Task<T> task) {
  auto handoff =
      std::make_shared<detail::Handoff<T>>(WaitError(WaitErrorKind::cancelled, "the runtime stopped first"));
  detail::Completer<T> done(handoff); // abandons the handoff when the gate is closed
  gate_->if_open([&] {
    asio::co_spawn(asio::make_strand(*io_), detail::run_task(std::move(task), std::move(done)),
                   asio::detached);
  });
  return JoinHandle<T>(std::move(handoff), gate_);
}

template <class T> std::expected<T, WaitError> Runtime::block_on(Task<T> task) {
  return spawn(std::move(task)).join();
}

template <class Fn> void Runtime::post_blocking(Fn job) {
  gate_->if_open([&] { asio::post(*pool_, std::move(job)); });
}

template <class Fn> JoinHandle<std::invoke_result_t<Fn&>> Runtime::spawn_blocking(Fn job) {
  return JoinHandle<std::invoke_result_t<Fn&>>(detail::start_blocking(*this, std::move(job)), gate_);
}

template <class Fn> void Runtime::post_in_lane(std::uint64_t key, Fn job) {
  gate_->if_open([&] { asio::post(lane(key), std::move(job)); });
}

template <class Fn> JoinHandle<std::invoke_result_t<Fn&>> Runtime::spawn_in_lane(std::uint64_t key, Fn job) {
  return JoinHandle<std::invoke_result_t<Fn&>>(detail::start_in_lane(*this, key, std::move(job)), gate_);
}

namespace detail {

// The result of a job started by this task's runtime.
template <class R> Task<R> result_of(std::shared_ptr<Handoff<R>> handoff, Runtime& runtime) {
  auto result = co_await wait_handoff(std::move(handoff), std::nullopt, runtime.gate());
  // Without a token the wait only ends with the job's result: a job dropped
  // by a stopping runtime drops this task too.
  assert(result);
  if constexpr (!std::is_void_v<R>)
    co_return std::move(*result);
}

} // namespace detail

template <class Fn> Task<std::invoke_result_t<Fn&>> run_blocking(Fn job) {
  Runtime* runtime = Runtime::current();
  assert(runtime && "run_blocking is awaited from a task");
  co_return co_await detail::result_of(detail::start_blocking(*runtime, std::move(job)), *runtime);
}

template <class Fn>
Task<std::expected<std::invoke_result_t<Fn&>, WaitError>> run_blocking(Fn job, CancelToken token) {
  if (token.stopped())
    co_return std::unexpected(WaitError(WaitErrorKind::cancelled));
  Runtime* runtime = Runtime::current();
  assert(runtime && "run_blocking is awaited from a task");
  co_return co_await detail::wait_handoff(detail::start_blocking(*runtime, std::move(job)), std::move(token),
                                          runtime->gate());
}

// Runs `job` on the write lane of `key` (see Runtime::post_in_lane) and
// waits for its result without blocking the task's thread.
template <class Fn> Task<std::invoke_result_t<Fn&>> run_in_lane(std::uint64_t key, Fn job) {
  Runtime* runtime = Runtime::current();
  assert(runtime && "run_in_lane is awaited from a task");
  co_return co_await detail::result_of(detail::start_in_lane(*runtime, key, std::move(job)), *runtime);
}

} // namespace tov
