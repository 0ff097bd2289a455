#pragma once
// Starting an operating-system thread with the name and stack size its
// starter asks for (std::thread offers neither): the one way every thread of
// the program is started. The name is set on the new thread before its work
// begins, so the work and anyone watching the process see it from the first
// instruction; an empty name leaves the thread unnamed (Linux then shows the
// starter's name). A thread the system refuses is an error value, never an
// exception: each starter tells it the way its feature can bear.
//
// Threads: any; the handle belongs to the thread that holds it.

#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>

#include <pthread.h>

#include "base/error.hpp"

namespace tov {

// The stack of the program's short-lived workers.
inline constexpr std::size_t k_worker_stack = 2 * 1024 * 1024;
// Asks for no size: the thread gets the system's default (8 MiB here).
inline constexpr std::size_t k_default_stack = 0;

struct ThreadOptions {
  // At most 15 bytes are kept (the system's limit); empty: unnamed.
  std::string name;
  std::size_t stack_bytes = k_worker_stack;
};

// A started thread that has not been joined or let go yet. Dropping a
// handle that still holds its thread joins it, so no thread outlives the
// data its owner handed it by accident.
class Thread {
public:
  Thread() = default;
  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread();

  bool joinable() const { return held_; }
  // Waits for the thread to end. Nothing when there is none.
  void join();
  // Lets the thread run on alone; it frees its own resources when it ends.
  void detach();

private:
  friend Result<Thread> start_thread(ThreadOptions options, std::move_only_function<void()> work);
  explicit Thread(pthread_t id) : id_(id), held_(true) {}

  pthread_t id_{};
  bool held_ = false;
};

// Fails with the system's reason when it refuses the stack size or the
// thread (no memory, too many threads); `work` has not run then.
Result<Thread> start_thread(ThreadOptions options, std::move_only_function<void()> work);

// A thread its owner can ask to stop, as std::jthread is: its work is given
// the token, and dropping a handle that still holds the thread asks it to
// stop and then waits for it.
class StoppableThread {
public:
  StoppableThread() = default;
  StoppableThread(StoppableThread&& other) noexcept = default;
  StoppableThread& operator=(StoppableThread&& other) noexcept;
  StoppableThread(const StoppableThread&) = delete;
  StoppableThread& operator=(const StoppableThread&) = delete;
  ~StoppableThread();

  bool joinable() const { return thread_.joinable(); }
  void request_stop() { (void)stop_.request_stop(); }
  void join() { thread_.join(); }
  void detach() { thread_.detach(); }

private:
  friend Result<StoppableThread> start_stoppable_thread(ThreadOptions options,
                                                        std::move_only_function<void(std::stop_token)> work);
  StoppableThread(std::stop_source stop, Thread thread)
      : stop_(std::move(stop)), thread_(std::move(thread)) {}

  std::stop_source stop_{std::nostopstate};
  Thread thread_;
};

// start_thread for work that ends when asked (its token says when).
Result<StoppableThread> start_stoppable_thread(ThreadOptions options,
                                               std::move_only_function<void(std::stop_token)> work);

// Tests only: while one lives, the system is taken to refuse every thread
// started under `name` ("" for the unnamed ones), as it does when threads or
// memory run out (EAGAIN), so that a test meets the refusal its starter must
// tell. The name is matched as the thread would get it (cut to 15 bytes).
class RefuseThreads {
public:
  explicit RefuseThreads(std::string name);
  RefuseThreads(const RefuseThreads&) = delete;
  RefuseThreads& operator=(const RefuseThreads&) = delete;
  ~RefuseThreads();

private:
  std::string name_;
};

} // namespace tov
