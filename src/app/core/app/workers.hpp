#pragma once
// The application's short-lived worker threads (file pickers, moves, checksum
// checks, DNS tests). Each runs one piece of blocking work and answers
// through its ResultSlot; the owner never waits for one while the program
// runs. Unlike fire-and-forget threads, every worker is kept here and joined
// when the application object ends, so none outlives the data it was handed
// a way to reach. Each is an unnamed thread with the workers' 2 MiB stack
// unless its starter names it.
//
// Threads: start and reap on the owner's thread; the work runs on its own.

#include <atomic>
#include <functional>
#include <list>
#include <memory>

#include "base/error.hpp"
#include "base/thread.hpp"

namespace tov::app {

class Workers {
public:
  Workers() = default;
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers() { join_all(); }

  // Starts `work` on a new thread (finished workers are joined first). Fails
  // only when the system refuses a thread; `work` has not run then.
  Result<void> start(std::function<void()> work, tov::ThreadOptions options = {});

  using Starter = std::function<Result<tov::Thread>(tov::ThreadOptions, std::move_only_function<void()>)>;
  // Tests only: how threads are started (tov::start_thread unless set),
  // so that a test can have the system refuse one.
  void start_threads_with(Starter starter) { starter_ = std::move(starter); }

  // Workers still running.
  std::size_t running();

  // Waits for every worker. A worker blocked on something that never ends
  // (a dialog left open) holds this up: teardown waits for the user.
  void join_all();

private:
  struct Worker {
    tov::Thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void reap();
  std::list<Worker> workers_;
  Starter starter_;
};

} // namespace tov::app
