#pragma once
// The scheduler window ("scheduler"): the queues in a tree, the selected
// queue's Schedule and "Files in the queue" pages, the download limits, and
// the buttons that create, delete, start and stop queues. It edits a
// working copy (model.hpp); the application changes only through the
// actions the host hands back as its answer: Apply (on Apply, Close,
// Escape, closing the window, Start now), Start and Stop.
//
// Threads: the UI thread, inside the dialog's frame.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/core/app/app.hpp"
#include "app/core/app/ui_command.hpp"
#include "app/dialogs/routine/frame/answer.hpp"
#include "app/dialogs/routine/frame/host_view.hpp"
#include "app/dialogs/routine/frame/openers.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "app/dialogs/routine/frame/window.hpp"
#include "app/dialogs/scheduler/model.hpp"

namespace tov::dialogs {

inline constexpr std::string_view k_scheduler_prompt_name = "queue-name";
inline constexpr std::string_view k_scheduler_delete_name = "confirm-scheduler-delete";

// Scheduler, EditQueue (the files page) and ScheduleQueue (the schedule
// page) open it, or bring it forward at that queue.
bool open_scheduler(app::App& app, Openers& openers, const app::UiCommand& command);

// What the body reads besides its state.
struct SchedulerView {
  std::span<const model::Item> items;
  std::vector<std::string> running; // names of the running queues
  std::optional<std::string> wake_error;
  bool sub_window_open = false;
  const app::ActionHooks* hooks = nullptr; // where Help opens its page
};

// dismissed: close (the host applies first); none otherwise.
DialogAnswer scheduler_ui(float width, scheduler::SchedulerState& state, const SchedulerView& view,
                          std::vector<scheduler::SchedulerAction>& actions, float x, float y);

// Draws the window while open and hands its actions, in order, to the
// answers (core/schedule/scheduler_apply.hpp carries them out).
void show_scheduler(HostView host, DialogWindows& windows, DialogStates& states);

} // namespace tov::dialogs
