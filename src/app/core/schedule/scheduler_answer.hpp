#pragma once
// What the scheduler window hands back: its changes to the queues and the
// download limits, and the queues to start or stop, in the order the user
// chose them. A queue is named, not counted: queues added or deleted
// meanwhile do not move an answer onto another queue.
//
// Threads: any (plain data).

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "app/model/queue.hpp"

namespace tov::scheduler {

// What Apply hands to the application.
struct SchedulerChanges {
  std::vector<model::Queue> queues;
  std::uint32_t limits_mb = 200;
  std::uint32_t limits_hours = 5;
  bool limits_on = false;
  bool limits_warn = false;
  friend bool operator==(const SchedulerChanges&, const SchedulerChanges&) = default;
};

struct ApplyAction {
  SchedulerChanges changes;
};
struct StartAction {
  std::string queue;
};
struct StopAction {
  std::string queue;
};
using SchedulerAction = std::variant<ApplyAction, StartAction, StopAction>;

struct SchedulerAnswer {
  std::vector<SchedulerAction> actions;
};

} // namespace tov::scheduler
