#pragma once
// The leak check of a test program that opens GL windows runs once every
// test has ended, before the process exits: at exit, Mesa's rasteriser
// threads and the toolkit's workers end while the leak checker stops the
// world, and on a loaded machine its tracer can fault on a thread going
// away. Checked here, the world is still: every later check is skipped.
// Threads that tests let go (a session's resolver, a detached worker) may
// still be ending when the last test returns, so the check waits until the
// number of threads has stood still a while.
// Include it from one source of the test program.

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace tov::test {

inline std::size_t thread_count() {
  std::error_code error;
  std::size_t n = 0;
  for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
       it.increment(error))
    ++n;
  return n;
}

// Waits until the count of threads has not changed for 300 ms, at most 5 s.
inline void wait_for_threads_to_settle() {
  using namespace std::chrono;
  const auto give_up = steady_clock::now() + seconds(5);
  std::size_t seen = thread_count();
  const std::size_t at_first = seen;
  auto since = steady_clock::now();
  while (steady_clock::now() < give_up && steady_clock::now() - since < milliseconds(300)) {
    std::this_thread::sleep_for(milliseconds(10));
    const std::size_t now = thread_count();
    if (now != seen) {
      seen = now;
      since = steady_clock::now();
    }
  }
  if (std::getenv("TOV_LEAK_THREADS") == nullptr)
    return;
  std::fprintf(stderr, "threads when the tests ended: %zu\n", at_first);
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
       it.increment(error)) {
    std::ifstream comm(it->path() / "comm");
    std::string name;
    std::getline(comm, name);
    std::fprintf(stderr, "thread left at the leak check: %s\n", name.c_str());
  }
}

class LeakCheckBeforeExit final : public ::testing::Environment {
public:
  void TearDown() override {
    wait_for_threads_to_settle();
    __lsan_do_leak_check();
  }
};

inline ::testing::Environment* const k_leak_check_before_exit =
    ::testing::AddGlobalTestEnvironment(new LeakCheckBeforeExit);

} // namespace tov::test
#endif
