/*
 * Works out positions and wordings for the Schedule page from measured label widths, the wake
 * support and the form's switches. The two layout functions hold a wanted place between the
 * designed one and the room left; the others choose or format text, in English for the hover text
 * and the link, already translated for wake_note.
 */
#include "app/dialogs/scheduler/schedule_rules.hpp"

#include <algorithm>

#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"
#include "i18n/regional.hpp"

namespace tov::scheduler {

float day_grid_shift(float daily_width, float saturday_width) {
  // Widths 70 and 50: "Daily" wants 327, "Saturday" allows 336, so the grid moves 17. The floors
  // of 310 keep the shift from going negative.
  return std::min(std::max(386 - saturday_width, 310.0F), std::max(310.0F, daily_width + 257)) - 310;
}

float turn_off_left(float label_width, float widest_item) {
  // A label of 200 and an item of 130: 175 points are free, 154 are wanted, so the left edge is
  // 473.
  return 627 - std::min(std::max(627 - (label_width + 252), 119.0F), std::max(119.0F, widest_item + 24));
}

std::string_view wake_box_hover(wake::WakeSupport support, bool start_at_on) {
  switch (support) {
  case wake::WakeSupport::needs_admin:
    return "Only an administrator can allow this";
  case wake::WakeSupport::no_alarm:
    return "This computer has no wake alarm that programs can set";
  case wake::WakeSupport::mac_admin:
    return "On macOS, only an administrator can schedule a wake";
  default:
    break;
  }
  if (!start_at_on)
    return "Tick \"Start download at\" first: the computer is woken for the start time";
  return "The computer is woken a minute before the start time and kept awake while the queue runs. "
         "Kestrun Download Manager has to be running (it can wait in the notification area).";
}

std::string_view wake_link(wake::WakeSupport support, bool waking) {
  switch (support) {
  case wake::WakeSupport::timers_off:
  case wake::WakeSupport::off_on_battery:
  case wake::WakeSupport::plugged_in_only:
    return waking ? "Change" : "";
  case wake::WakeSupport::needs_admin:
  case wake::WakeSupport::mac_admin:
    return "How to allow it";
  default:
    return "";
  }
}

std::string wake_note(model::CalendarDate date, std::uint32_t seconds) {
  const regional::Regional format = regional::current_format();
  const std::string day = regional::format_date(format, {date.year, date.month, date.day});
  // 82740 seconds give 22:59:00; the % 24 wraps a full day, 86400, to hour 0.
  const std::string time =
      regional::format_time(seconds / 3600 % 24, seconds / 60 % 60, seconds % 60, format.clock24);
  return i18n::format_named(i18n::tr("The computer will be woken on {date} at {time}"),
                            {{"date", i18n::isolate_bidi(i18n::left_to_right_isolate, day)},
                             {"time", i18n::isolate_bidi(i18n::left_to_right_isolate, time)}});
}

} // namespace tov::scheduler
