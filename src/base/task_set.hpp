#pragma once
// A set of tasks started together and collected one at a time, in the order
// they end. Dropping the set aborts the tasks still in it: Asio 1.74 cannot
// kill a coroutine, so the set owns an abort token that every task is handed
// and must watch (it stops when the set goes, or on `abort()`).
//
// `wake()` lets another thread cut a `next()` short (a wake while nobody
// waits is kept for the next call), so that an owner waiting for its tasks
// can also react to an outside event.
//
// The tasks run on a strand of their own each, or all on the executor the
// set is given (the owner's strand: then they never run beside the owner).
//
// Threads: `spawn`, `next`, `abort` from the owning task; `wake` and the
// tasks' endings from any thread.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <chrono>
#include <cstddef>
#include <deque>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "base/spawn_on.hpp"
#include "base/wait.hpp"
#include "base/wait_error.hpp"

namespace tov {

template <class T> class TaskSet {
public:
  // `panicked` when an exception escaped the task; `cancelled` when the
  // runtime dropped it.
  using Ended = std::expected<T, WaitError>;

  struct Next {
    enum class Kind { ended, woken, empty };
    Kind kind = Kind::empty;
    std::optional<Ended> result; // for `ended`
  };

  // Tasks run on `runtime`, on `executor` when one is given; `abort` is
  // stopped when the set goes.
  TaskSet(Runtime& runtime, CancelToken abort, asio::any_io_executor executor = {})
      : runtime_(&runtime), abort_(std::move(abort)), executor_(std::move(executor)),
        state_(std::make_shared<State>()) {}
  ~TaskSet() { abort_.stop(); }
  TaskSet(const TaskSet&) = delete;
  TaskSet& operator=(const TaskSet&) = delete;

  const CancelToken& abort_token() const { return abort_; }
  void abort() { abort_.stop(); }

  // Starts `task`; its ending is collected by `next`.
  void spawn(Task<T> task) {
    {
      std::lock_guard lock(state_->mutex);
      ++state_->unjoined;
    }
    if (executor_)
      detach_on(*runtime_, executor_, run_one(std::move(task), state_));
    else
      runtime_->detach(run_one(std::move(task), state_));
  }

  // Tasks started and not yet collected (running or ended).
  std::size_t size() const {
    std::lock_guard lock(state_->mutex);
    return state_->unjoined;
  }

  // The ending of the next task to end; `woken` after a `wake`; `empty` when
  // no task is left to collect.
  Task<Next> next() {
    auto state = state_;
    for (;;) {
      CancelToken sleeper;
      {
        std::lock_guard lock(state->mutex);
        if (!state->ended.empty()) {
          Next next{Next::Kind::ended, std::move(state->ended.front())};
          state->ended.pop_front();
          --state->unjoined;
          co_return next;
        }
        if (std::exchange(state->woken, false))
          co_return Next{Next::Kind::woken, std::nullopt};
        if (state->unjoined == 0)
          co_return Next{};
        state->sleeper = sleeper;
      }
      auto slept = co_await sleep(std::chrono::hours(1), sleeper);
      (void)slept; // a poke or the hour: the loop looks at why
      std::lock_guard lock(state->mutex);
      state->sleeper.reset();
    }
  }

  // A callable that wakes `next` from any thread, valid after the set is gone.
  std::function<void()> waker() const {
    return [weak = std::weak_ptr<State>(state_)] {
      if (auto state = weak.lock())
        state->poke(true);
    };
  }
  void wake() { state_->poke(true); }

private:
  struct State {
    std::mutex mutex;
    std::size_t unjoined = 0;
    std::deque<Ended> ended;
    bool woken = false;
    std::optional<CancelToken> sleeper;

    void poke(bool wake) {
      std::optional<CancelToken> sleeping;
      {
        std::lock_guard lock(mutex);
        if (wake)
          woken = true;
        sleeping = sleeper;
      }
      // Outside the lock: stopping runs the sleeping task's cancel hook.
      if (sleeping)
        sleeping->stop();
    }
    void finish(Ended result) {
      {
        std::lock_guard lock(mutex);
        ended.push_back(std::move(result));
      }
      poke(false);
    }
  };

  // Reports the task's ending even when the runtime destroys the frame.
  struct Report {
    std::shared_ptr<State> state;
    std::optional<Ended> result;
    ~Report() {
      state->finish(result ? std::move(*result)
                           : Ended(std::unexpected(WaitError(WaitErrorKind::cancelled))));
    }
  };

  static Task<void> run_one(Task<T> task, std::shared_ptr<State> state) {
    Report report{std::move(state), std::nullopt};
    std::exception_ptr error;
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        report.result.emplace();
      } else {
        report.result.emplace(co_await std::move(task));
      }
    } catch (...) {
      error = std::current_exception();
    }
    if (error)
      report.result.emplace(
          std::unexpected(WaitError(WaitErrorKind::panicked, detail::exception_text(error))));
  }

  Runtime* runtime_;
  CancelToken abort_;
  asio::any_io_executor executor_;
  std::shared_ptr<State> state_;
};

} // namespace tov
