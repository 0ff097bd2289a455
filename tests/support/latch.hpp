#pragma once
// A latch a blocking job waits on, shared by value with jobs that may outlive
// the test's wait.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tov::test {

struct Latch {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;

  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
  // Blocks until released, at most `limit`; true when released.
  bool wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return open; });
  }
};

} // namespace tov::test
