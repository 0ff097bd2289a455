#pragma once
// The scheduler window's editable form of one queue: the texts and
// switches its pages change, built from a queue and written back into one,
// and the window's small rules around it (the merge of a queue's download
// ids, a new queue's default name).
//
// Threads: any.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/model/queue.hpp"

namespace tov::scheduler {

struct QueueForm {
  std::string retries_text;
  std::string open_when_done_text;
  std::string files_at_once_text;
  std::uint8_t power_action = 0; // 0 shut down, 1 sleep, 2 hibernate
  model::CalendarDate once_date;
  bool start_on_startup = false;
  bool start_at_on = false;
  bool once_on = false;
  model::Weekdays days = model::k_every_day;
  bool stop_at_on = false;
  bool retries_on = false;
  bool open_when_done_on = false;
  bool hang_up = false;
  bool exit_when_done = false;
  bool power_action_on = false;
  bool force_close = false;
  bool wake = false;
  model::TimeOfDay start_at{23, 0, 0};
  model::TimeOfDay stop_at{7, 30, 0};

  // `today` stands in for a once date that is missing or not a real date.
  static QueueForm from_queue(const model::Queue& queue, model::CalendarDate today);
  // Writes the schedule and files-at-once; the name, items and sync flag
  // stay.
  void write_into(model::Queue& queue) const;

  friend bool operator==(const QueueForm&, const QueueForm&) = default;
};

// Today's local date.
model::CalendarDate local_today();

// Whether the date is a real calendar date.
bool real_date(model::CalendarDate date);

// The window's list of a queue's ids (mine) merged with the application's
// (theirs), both grown from `base`: mine's order, less what was removed
// elsewhere, then what was added elsewhere.
std::vector<std::uint64_t> merge_items(std::span<const std::uint64_t> base,
                                       std::span<const std::uint64_t> mine,
                                       std::span<const std::uint64_t> theirs);

// "Queue # {n}" in the current language.
std::string default_queue_name(std::uint32_t n);

} // namespace tov::scheduler
