#pragma once
// The "Download later" window's answer: the downloads it was asked about go
// into the queue of the chosen name (named, not counted, so that a queue
// added or deleted meanwhile does not move them into another), and that
// queue starts when "Start the queue now" was ticked. Cancel leaves them in
// the list unqueued. Either way the question is answered.
//
// Threads: the application object's owner.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tov::app {

struct App;

struct QueueChoiceAnswer {
  std::vector<std::uint64_t> ids;   // the downloads the question was asked for
  std::optional<std::string> queue; // none: Cancel
  bool start_now = false;
};

enum class QueueChoiceResult : std::uint8_t {
  queued,
  cancelled,
  queue_gone, // the chosen queue is no longer there: the downloads stay unqueued
};
std::string_view queue_choice_result_text(QueueChoiceResult result);

QueueChoiceResult apply_queue_choice(App& app, const QueueChoiceAnswer& answer);

} // namespace tov::app
