#pragma once
// Notices that workers raise after their window went away (a checksum check
// whose window was closed, a failed turn-off). The window shows them in
// order.
//
// Threads: any; the mutex is held only to add or take.

#include <mutex>
#include <utility>
#include <vector>

#include "app/core/app/notice.hpp"

namespace tov::app {

class NoticeQueue {
public:
  void queue_notice(Notice notice) {
    std::lock_guard lock(mutex_);
    notices_.push_back(std::move(notice));
  }
  std::vector<Notice> take_all() {
    std::lock_guard lock(mutex_);
    return std::exchange(notices_, {});
  }

private:
  std::mutex mutex_;
  std::vector<Notice> notices_;
};

} // namespace tov::app
