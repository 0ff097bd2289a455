/*
 * Runs work on threads that each raise a shared flag as their last step. Later calls to start or
 * running join the flagged ones. The list has no lock, so one thread must make these calls.
 */
#include "app/core/app/workers.hpp"

#include <utility>

namespace tov::app {

Result<void> Workers::start(std::function<void()> work, tov::ThreadOptions options) {
  reap();
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto body = [work = std::move(work), done] {
    work();
    done->store(true, std::memory_order_release);
  };
  auto started = starter_ ? starter_(std::move(options), std::move(body))
                          : tov::start_thread(std::move(options), std::move(body));
  if (!started)
    return std::unexpected(started.error());
  workers_.push_back({std::move(*started), std::move(done)});
  return {};
}

void Workers::reap() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->done->load(std::memory_order_acquire)) {
      // The flag is already set, so this join waits only for the thread to finish exiting, not for
      // its work.
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

std::size_t Workers::running() {
  reap();
  return workers_.size();
}

void Workers::join_all() {
  for (auto& worker : workers_)
    worker.thread.join();
  workers_.clear();
}

} // namespace tov::app
