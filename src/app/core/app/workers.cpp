#include "app/core/app/workers.hpp"

#include <system_error>

namespace tov::app {

Result<void> Workers::start(std::function<void()> work) {
  reap();
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread thread([work = std::move(work), done] {
      work();
      done->store(true, std::memory_order_release);
    });
    workers_.push_back({std::move(thread), std::move(done)});
  } catch (const std::system_error& error) {
    return std::unexpected(Error::from_errno(error.code().value(), "pthread_create"));
  }
  return {};
}

void Workers::reap() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->done->load(std::memory_order_acquire)) {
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
