#pragma once
// SIGINT, SIGTERM and SIGHUP as a request to stop: a session's end (logout,
// shutdown), Ctrl-C or a closed terminal then ends the program as its own
// Exit does, with the list saved, instead of killing it. The handler only writes one byte to a pipe (all a
// signal handler may safely do); a watch thread reads it, marks the request
// and calls the wake function, which then runs on that thread.
//
// Threads: made and destroyed on one thread; requested() from any thread.

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <signal.h>

#include "base/error.hpp"
#include "platform/unique_fd.hpp"

namespace tov::platform {

class StopSignals {
public:
  // Takes SIGINT, SIGTERM and SIGHUP over for the object's life. One object at a
  // time in a process.
  static Result<std::unique_ptr<StopSignals>> install(std::function<void()> wake);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // A stop signal has come.
  bool requested() const { return requested_.load(std::memory_order_acquire); }
  // The signal that came first (0: none yet).
  int signal() const { return signal_.load(std::memory_order_acquire); }

private:
  StopSignals() = default;
  void watch();

  UniqueFd read_end_;
  UniqueFd write_end_;
  std::function<void()> wake_;
  std::atomic<bool> requested_{false};
  std::atomic<int> signal_{0};
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
  struct sigaction old_hup_ {};
  std::thread watcher_;
};

} // namespace tov::platform
