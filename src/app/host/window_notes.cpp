/*
 * Collects window identifiers in one per-thread set while a frame is drawn, then compares it with
 * the finished frame's set to log what changed.
 */
#include "app/host/window_notes.hpp"

#include <utility>

#include "base/log.hpp"

namespace tov::app::window_notes {
namespace {

using Windows = std::set<std::string, std::less<>>;

struct Frames {
  Windows current;
  Windows previous;
};

Frames& frames() {
  thread_local Frames state;
  return state;
}

} // namespace

void note_window_shown(std::string_view id) {
  auto& current = frames().current;
  if (current.find(id) == current.end())
    current.emplace(id);
}

void end_frame() {
  auto& state = frames();
  if (state.current != state.previous) {
    auto logger = log::logger("tolvane::crash");
    for (const auto& id : state.current)
      if (!state.previous.contains(id))
        logger->info("window opened: {}", id);
    for (const auto& id : state.previous)
      if (!state.current.contains(id))
        logger->info("window closed: {}", id);
  }
  // Swap first, then clear: after {main} then {main, about}, previous holds both and current drops
  // the old {main}.
  std::swap(state.previous, state.current);
  state.current.clear();
}

const Windows& shown_windows() {
  // A reference to the calling thread's live set, so the next end_frame changes its contents.
  return frames().previous;
}

} // namespace tov::app::window_notes
