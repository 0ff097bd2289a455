/*
 * Moves a stopped download's part file between reading its old resume state and writing the new
 * one; an empty result is success, a message failure.
 */
#include "app/core/actions/move_partial.hpp"

#include "engine/download/naming.hpp"
#include "engine/download/state.hpp"

namespace tov::app {

namespace fs = std::filesystem;

MoveOutcome move_partial(const platform::FileCalls& calls, const fs::path& source,
                         const fs::path& destination) {
  const fs::path old_state = state::state_path(source);
  auto stored = state::read_resume_state(old_state);
  // Without a readable state nothing has been touched yet, so returning is enough.
  if (!stored)
    return stored.error().message();
  if (auto moved = move_file(calls, naming::part_path(source), naming::part_path(destination)))
    return moved;
  // Set before saving, since the written state must name the new target.
  stored->dest = destination;
  if (auto saved = state::save_resume_state(*stored, state::state_path(destination), std::nullopt); !saved) {
    // The part file goes back to its state.
    (void)move_file(calls, naming::part_path(destination), naming::part_path(source));
    return saved.error().message();
  }
  // The old state no longer has its part file beside it.
  calls.unlink(old_state.c_str());
  return std::nullopt;
}

// `calls` is only referenced and must outlive the worker; the paths are its own.
void move_partial_thread(fs::path source, fs::path destination, ResultSlot<MoveOutcome> outcome,
                         const platform::FileCalls& calls) {
  outcome.store(move_partial(calls, source, destination));
}

} // namespace tov::app
