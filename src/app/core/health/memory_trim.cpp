/*
 * Spaces out memory trims while the window is hidden: schedule_trims sets the first due time, and
 * trim_step trims when due and returns the wait until the next.
 */
#include "app/core/health/memory_trim.hpp"

#include "base/log.hpp"

namespace tov::app {

void schedule_trims(MemoryTrim& trims, MemoryTrim::Clock::time_point now) {
  trims.count = 0;
  trims.next = now + k_first_trim;
}

std::optional<std::chrono::milliseconds> trim_step(MemoryTrim& trims, bool hidden,
                                                   MemoryTrim::Clock::time_point now,
                                                   const std::function<void()>& trim) {
  // Showing the window cancels the schedule; hiding it again does nothing until schedule_trims is
  // called.
  if (!hidden)
    trims.next.reset();
  if (!trims.next)
    return std::nullopt;
  if (now >= *trims.next) {
    trim();
    ++trims.count;
    trims.next = now + (trims.count == 1 ? k_second_trim : k_later_trims);
    log::logger("tolvane::app")->debug("memory trimmed while hidden ({})", trims.count);
  }
  // Rounded up, so a caller that sleeps this long doesn't wake just before the due time.
  return std::chrono::ceil<std::chrono::milliseconds>(*trims.next - now);
}

} // namespace tov::app
