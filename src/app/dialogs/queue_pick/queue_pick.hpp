#pragma once
// "Download later": the queue new downloads go into, and whether that
// queue starts now. A window request (app::QueueChoiceWindow, which
// Download Later and the other adds for later push) opens it with the
// question; OK puts the downloads into the chosen queue, Cancel leaves them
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
  app::QueueChoice choice; // the downloads asked about and the queues' names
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

// Opens the window with `choice`; while one question is open, the
// downloads of a newer one go to the first queue (an answer).
void open_queue_pick(DialogStates& states, app::QueueChoice choice);

// Draws the open question; the choice is the host's answer
// (core/actions/queue_choice.hpp carries it out).
void show_queue_pick(HostView host, DialogWindows& windows, DialogStates& states);

} // namespace tov::dialogs
