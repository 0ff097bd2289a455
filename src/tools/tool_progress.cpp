/*
 * Stops a run by killing its helper and recording the stop while the slot stays locked.
 */
#include "tools/tool_progress.hpp"

namespace tov::tools::proc {

void ToolJob::stop(SharedProgress& status, ChildSlot& slot) {
  std::unique_lock slot_lock(slot.mutex);
  if (!slot.child)
    return;
  std::optional<ToolChild> taken = std::move(slot.child);
  slot.child.reset();
  taken->kill();
  {
    std::lock_guard status_lock(status.mutex);
    if (status.progress.running())
      status.progress.state = ToolStopped{};
  }
  // Unlocked first, so destroying the child doesn't hold up others using the slot.
  slot_lock.unlock();
  taken.reset();
}

} // namespace tov::tools::proc
