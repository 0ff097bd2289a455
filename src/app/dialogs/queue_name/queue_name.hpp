#pragma once
// "Enter queue name": the body of the prompt for a new download queue's
// name, which the scheduler window opens over itself. OK answers while the
// name is not empty and no queue has it.
//
// Threads: the UI thread, inside the dialog's frame.

#include <string>
#include <string_view>
#include <vector>

#include "app/core/app/app.hpp"
#include "app/core/app/ui_command.hpp"
#include "app/dialogs/queue_name/model.hpp"
#include "app/dialogs/routine/frame/answer.hpp"
#include "app/dialogs/routine/frame/openers.hpp"
#include "app/dialogs/routine/frame/states.hpp"
#include "app/dialogs/routine/frame/window.hpp"

namespace tov::dialogs {

struct NewQueueState {
  std::string name{};
  std::vector<std::string> taken{};
  bool focus_given = false;
};

// done: create; dismissed: cancel.
DialogAnswer new_queue_ui(float width, NewQueueState& state, float x, float y);

} // namespace tov::dialogs
