#pragma once
// Whether a torrent's file check has stood still: the last progress figure
// seen of each torrent and when it last changed.

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace tov::torrent {

class CheckActivity {
public:
  using Clock = std::chrono::steady_clock;
  // Notes `progress` for the torrent; true when it has not changed for at
  // least 5 whole seconds (a time of change later than `now` is not).
  bool stalled(std::string_view key, std::uint64_t progress, Clock::time_point now = Clock::now());
  void forget(std::string_view key);

private:
  struct Seen {
    std::uint64_t progress = 0;
    Clock::time_point changed;
  };
  std::mutex mutex_;
  std::map<std::string, Seen, std::less<>> seen_; // guarded by mutex_
};

} // namespace tov::torrent
