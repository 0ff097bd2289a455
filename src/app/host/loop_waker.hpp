#pragma once
// Wakes the windows' loop from any thread while the windowing layer runs,
// and never after it has gone (GLFW must be running for its empty event).
// The loop sets it live once the layer exists and clears it before the
// layer ends.

#include <mutex>

#include "app/host/viewport.hpp"

namespace tov::viewport {

class LoopWaker {
public:
  void operator()() {
    std::lock_guard lock(mutex_);
    if (live_)
      Viewport::wake();
  }
  void set_live(bool live) {
    std::lock_guard lock(mutex_);
    live_ = live;
  }

private:
  std::mutex mutex_;
  bool live_ = false;
};

} // namespace tov::viewport
