/*
 * Appends lines to a download's log; each variant ends in `push_log_entry`, which applies the
 * limit.
 */
#include "app/model/item_log.hpp"

#include <chrono>
#include <utility>

namespace tov::model {

void push_log_entry(std::vector<LogEntry>& log, std::uint64_t time, std::string text) {
  // Room is made before the append: 50 entries become 49, then 50 again.
  if (log.size() >= k_item_log_limit)
    log.erase(log.begin());
  log.push_back(LogEntry{time, std::move(text)});
}

std::uint64_t log_now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  // A negative count cast to unsigned would become a huge time.
  return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

void item_log(Item& item, std::string message) {
  push_log_entry(item.log, log_now(), std::move(message));
}

void item_log_str(Item& item, std::string_view message) {
  item_log(item, std::string(message));
}

} // namespace tov::model
