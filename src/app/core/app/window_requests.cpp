#include "app/core/app/window_requests.hpp"

namespace tov::app {

void WindowRequests::set_window(bool window) {
  window_ = window;
  if (!window)
    queue_.clear();
}

bool WindowRequests::push(WindowRequest request) {
  if (!window_)
    return false;
  queue_.push_back(std::move(request));
  return true;
}

std::vector<WindowRequest> WindowRequests::take() {
  return std::exchange(queue_, {});
}

// Here rather than in the header: the queue's templates then compile once,
// not in every file that includes it.
bool WindowRequests::empty() const {
  return queue_.empty();
}

} // namespace tov::app
