#pragma once
// Starting an operating-system thread with the name and stack size its
// starter asks for (std::thread offers neither). The name is set on the new
// thread before its work begins, so the work and anyone watching the
// process see it from the first instruction; an empty name leaves the
// thread unnamed (Linux then shows the starter's name).
//
// Threads: any; the handle belongs to the thread that holds it.

#include <cstddef>
#include <functional>
#include <string>

#include <pthread.h>

#include "base/error.hpp"

namespace tov::platform {

// The stack of the program's short-lived workers.
inline constexpr std::size_t k_worker_stack = 2 * 1024 * 1024;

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

} // namespace tov::platform
