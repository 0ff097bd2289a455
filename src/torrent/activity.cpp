/*
 * Tells whether a keyed progress value has stood still for five seconds or more, with one mutex
 * guarding the table.
 */
#include "torrent/activity.hpp"

namespace tov::torrent {

bool CheckActivity::stalled(std::string_view key, std::uint64_t progress, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto it = seen_.find(key);
  if (it == seen_.end())
    it = seen_.emplace(std::string(key), Seen{progress, now}).first;
  else if (it->second.progress != progress)
    it->second = Seen{progress, now};
  if (it->second.changed > now)
    return false;
  // The cast drops fractions: 4.9 seconds count as 4, so not yet stalled.
  return std::chrono::duration_cast<std::chrono::seconds>(now - it->second.changed) >=
         std::chrono::seconds(5);
}

void CheckActivity::forget(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (auto it = seen_.find(key); it != seen_.end())
    seen_.erase(it);
}

} // namespace tov::torrent
