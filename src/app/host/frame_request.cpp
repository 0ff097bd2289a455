/*
 * Holds one pending delay per thread, lowered by each shorter request and emptied when taken.
 */
#include "app/host/frame_request.hpp"

#include <algorithm>
#include <utility>

namespace tov::winui {
namespace {

std::optional<std::chrono::milliseconds>& wanted() {
  thread_local std::optional<std::chrono::milliseconds> delay;
  return delay;
}

} // namespace

void request_frame_within(std::chrono::milliseconds delay) {
  auto& slot = wanted();
  // A negative delay counts as 0; asking 50, 20, then 30 leaves 20.
  delay = std::max(delay, std::chrono::milliseconds(0));
  slot = slot ? std::min(*slot, delay) : delay;
}

std::optional<std::chrono::milliseconds> take_frame_request() {
  return std::exchange(wanted(), std::nullopt);
}

} // namespace tov::winui
