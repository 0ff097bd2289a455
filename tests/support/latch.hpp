#pragma once
// How a test waits for a stage (a request arrived, a file was saved, N bytes
// were written) rather than for time: a peer opens a latch or raises a count
// when the stage happens, or the test polls a condition the code exposes.
// Every wait has a bound that only a broken program ever reaches.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

namespace tov::test {

// Long enough for the slowest loaded machine; a working program is far
// quicker, so only a fault ever waits this long.
inline constexpr std::chrono::milliseconds k_stage_bound{30'000};

// A latch a blocking job waits on, shared by value with jobs that may outlive
// the test's wait.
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
  bool wait(std::chrono::milliseconds limit = k_stage_bound) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return open; });
  }
  bool released() {
    std::lock_guard lock(mutex);
    return open;
  }
};

// A stage that recurs ("request N received"): the peer adds, the test waits
// for the count to reach what it needs.
class Count {
public:
  void add() {
    std::lock_guard lock(mutex_);
    ++value_;
    changed_.notify_all();
  }
  std::size_t value() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  // Blocks until the count is at least `n`, at most `limit`; true when it is.
  bool wait_for(std::size_t n, std::chrono::milliseconds limit = k_stage_bound) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return value_ >= n; });
  }

private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::size_t value_ = 0;
};

// Polls `done` (a condition the code exposes: a snapshot's bytes, a file's
// existence) until it holds, at most `limit`; true when it held.
template <class Done> bool wait_until(Done&& done, std::chrono::milliseconds limit = k_stage_bound) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline)
      return done();
    // The condition has no signal of its own: look again shortly.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

} // namespace tov::test
