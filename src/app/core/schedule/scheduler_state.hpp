#pragma once
// The scheduler's state in the application object: its clocks, the
// furthest reading of the local clock it acted on (a start time before the
// program started does not fire that day, nor one the clock passes again
// after going back), the failures of this run's downloads, the power action
// a finished queue armed, the computer held awake and the wake timer set
// for the next start of a queue that wakes the computer.
//
// Threads: the application object's owner.

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "app/core/schedule/keep_awake.hpp"
#include "app/core/schedule/wake.hpp"
#include "app/core/schedule/wake_plan.hpp"
#include "app/core/schedule/when_done.hpp"

namespace tov::app {

struct SchedulerState {
  wake::Hooks hooks;
  wake::LocalTime last;
  std::unordered_map<std::uint64_t, wake::FailureRecord> failures;
  std::optional<scheduler::PendingPowerAction> power_action;
  wake::KeepAwake keep_awake;
  wake::WakePlanState wake_plan;
};

} // namespace tov::app
