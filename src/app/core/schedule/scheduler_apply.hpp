#pragma once
// The scheduler window's answer carried out on the application: Apply
// replaces the queues and the download limits (a running queue that is
// still there keeps running, one that went stops; the list's queue view
// follows its queue or falls back to all downloads), Start and Stop act on
// the queue of that name.
//
// Threads: the application object's owner.

#include <cstdint>
#include <string_view>
#include <vector>

#include "app/core/schedule/scheduler_answer.hpp"

namespace tov::app {
struct App;
}

namespace tov::scheduler {

enum class StepResult : std::uint8_t {
  applied,
  started,
  stopped,
  // Start or Stop named a queue that is no longer there: nothing was done.
  queue_gone,
};
std::string_view step_result_text(StepResult result);

// One result per action, in order.
std::vector<StepResult> apply_scheduler_answer(app::App& app, const SchedulerAnswer& answer);

} // namespace tov::scheduler
