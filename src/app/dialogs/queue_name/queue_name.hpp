#pragma once
// "Enter queue name" ("queue-name"): the name of a new download queue. OK,
// while the name is not empty and no queue has it, appends the queue to the
// list's queues.
//
// Threads: the UI thread, inside the dialog's frame.

#include <string>
#include <string_view>
#include <vector>

#include "app/core/app/app.hpp"
#include "app/core/app/ui_command.hpp"
#include "app/dialogs/frame/answer.hpp"
#include "app/dialogs/frame/openers.hpp"
#include "app/dialogs/frame/states.hpp"
#include "app/dialogs/frame/window.hpp"
#include "app/dialogs/queue_name/model.hpp"

namespace tov::dialogs {

inline constexpr std::string_view k_queue_name_name = "queue-name";

struct NewQueueState {
  std::string name{};
  std::vector<std::string> taken{};
  bool focus_given = false;
};

// NewQueue opens it (or raises it).
bool open_new_queue(app::App& app, Openers& openers, const app::UiCommand& command);

// done: create; dismissed: cancel.
DialogAnswer new_queue_ui(float width, NewQueueState& state, float x, float y);

void show_new_queue(app::App& app, DialogWindows& windows, DialogStates& states);

} // namespace tov::dialogs
