#pragma once
// "Download later": the queue new downloads go into, and whether that
// queue starts now. It shows while the application holds a queue choice
// (`App::queue_choice`, which Download Later and the other adds for later
// fill); OK puts the downloads into the chosen queue, Cancel leaves them
// in the list unqueued: the answer names the queue.
//
// Threads: the UI thread, inside the dialog's frame.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <imgui.h>

#include "app/core/app/app.hpp"
#include "app/dialogs/routine/frame/host_view.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "app/dialogs/routine/frame/window.hpp"

namespace tov::dialogs {

inline constexpr std::string_view k_queue_pick_name = "queue-pick";
inline constexpr std::string_view k_queue_pick_title = "Download later";
inline const ImVec2 k_queue_pick_size{340, 110};

struct QueuePickState {
  std::size_t queue_index = 0;
  bool start_queue_now = false;
};

struct QueuePickAnswer {
  enum class Kind : std::uint8_t { ok = 0, ok_and_start = 1, none = 2, cancel = 4 };
  Kind kind = Kind::none;
  std::size_t queue_index = 0;
  bool is_none() const { return kind == Kind::none; }
  static QueuePickAnswer closed(const QueuePickAnswer&) { return {Kind::cancel, 0}; }
};

QueuePickAnswer download_later_ui(QueuePickState& state, std::span<const std::string> queue_names, float x,
                                  float y);

// Draws it while the application holds a queue choice; the choice is the
// host's answer (core/actions/queue_choice.hpp carries it out).
void show_queue_pick(HostView host, DialogWindows& windows, DialogStates& states);

} // namespace tov::dialogs
