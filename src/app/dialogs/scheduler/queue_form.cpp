/*
 * Carries a queue's schedule into editable texts and switches and back again. from_queue splits an
 * optional setting into a switch and a value, putting a default behind a switch that is off;
 * write_into joins them again and drops what stands behind an off switch. Numbers stay as typed
 * until write_into parses and bounds them. The remaining functions work without the form: date
 * checks, today's date, the three-way merge of ids and a new queue's name.
 */
#include "app/dialogs/scheduler/queue_form.hpp"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <optional>
#include <string_view>

#include "base/contains.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"
#include "i18n/number.hpp"
#include "i18n/placeholder.hpp"

namespace tov::scheduler {
namespace {

// An optional "+", then digits only, within 32 bits.
std::optional<std::uint32_t> read_u32(std::string_view text) {
  if (text.starts_with('+'))
    text.remove_prefix(1);
  // all_of is true for an empty range, so the emptiness left by a lone "+" is tested on its own.
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "4294967296" passes the digit test but overflows here and gives nullopt, so write_into takes
  // its default for it, not its upper bound.
  if (error != std::errc{} || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

} // namespace

bool real_date(model::CalendarDate date) {
  if (date.month < 1 || date.month > 12 || date.day < 1)
    return false;
  static constexpr std::array<std::uint32_t, 12> k_days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
  // The month check above keeps the index in range. February 2024 allows 28 + 1 days, February
  // 1900 only 28.
  return date.day <= k_days[date.month - 1] + (date.month == 2 && leap ? 1u : 0u);
}

model::CalendarDate local_today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, static_cast<std::uint32_t>(local.tm_mon + 1),
          static_cast<std::uint32_t>(local.tm_mday)};
}

QueueForm QueueForm::from_queue(const model::Queue& queue, model::CalendarDate today) {
  const model::Schedule& schedule = queue.schedule;
  QueueForm form;
  form.once_on = schedule.once.has_value();
  form.once_date = schedule.once && real_date(*schedule.once) ? *schedule.once : today;
  form.start_on_startup = schedule.start_on_startup;
  form.days = schedule.days;
  form.hang_up = schedule.hang_up;
  form.exit_when_done = schedule.exit_when_done;
  form.force_close = schedule.force_close;
  form.wake = schedule.wake;
  form.start_at_on = schedule.start_at.has_value();
  form.start_at = schedule.start_at.value_or(model::TimeOfDay{23, 0, 0});
  form.stop_at_on = schedule.stop_at.has_value();
  form.stop_at = schedule.stop_at.value_or(model::TimeOfDay{7, 30, 0});
  form.retries_on = schedule.retries.has_value();
  form.retries_text = std::to_string(schedule.retries.value_or(10));
  form.open_when_done_on = schedule.open_when_done.has_value();
  form.open_when_done_text = schedule.open_when_done ? schedule.open_when_done->string() : std::string();
  form.power_action_on = schedule.turn_off.has_value();
  form.power_action = schedule.turn_off ? static_cast<std::uint8_t>(*schedule.turn_off) : 0;
  form.files_at_once_text = std::to_string(queue.files_at_once);
  return form;
}

void QueueForm::write_into(model::Queue& queue) const {
  model::Schedule& schedule = queue.schedule;
  schedule.start_on_startup = start_on_startup;
  schedule.days = days;
  schedule.hang_up = hang_up;
  schedule.exit_when_done = exit_when_done;
  schedule.wake = wake;
  schedule.start_at = start_at_on ? std::optional(start_at) : std::nullopt;
  // A once date counts only with a start time; without one it is dropped even while its own switch
  // is on.
  schedule.once = start_at_on && once_on ? std::optional(once_date) : std::nullopt;
  schedule.stop_at = stop_at_on ? std::optional(stop_at) : std::nullopt;
  if (retries_on) {
    auto retries = read_u32(retries_text);
    // "0" becomes 1 and unreadable text becomes 10; no upper bound is set here.
    schedule.retries = !retries ? 10u : std::max<std::uint32_t>(*retries, 1);
  } else {
    schedule.retries.reset();
  }
  std::string_view open = text::trim(open_when_done_text);
  schedule.open_when_done = open_when_done_on && !open.empty()
                                ? std::optional<std::filesystem::path>(std::string(open))
                                : std::nullopt;
  // The cap of 2 keeps the cast within the form's three choices.
  schedule.turn_off =
      power_action_on
          ? std::optional(static_cast<model::PowerAction>(std::min<std::uint8_t>(power_action, 2)))
          : std::nullopt;
  schedule.force_close = power_action_on && force_close;
  auto at_once = read_u32(files_at_once_text);
  // "0" becomes 1, "150" becomes 99, and empty or unreadable text becomes 4.
  queue.files_at_once = !at_once ? 4u : std::clamp<std::uint32_t>(*at_once, 1, 99);
}

// With base {1, 2, 3}, mine {3, 1, 4} and theirs {1, 2, 5} the result is {1, 4, 5}: 3 was removed
// in theirs, 2 in mine, and both additions stay.
std::vector<std::uint64_t> merge_items(std::span<const std::uint64_t> base,
                                       std::span<const std::uint64_t> mine,
                                       std::span<const std::uint64_t> theirs) {
  std::vector<std::uint64_t> merged;
  for (auto id : mine)
    if (contains(theirs, id) || !contains(base, id))
      merged.push_back(id);
  for (auto id : theirs)
    if (!contains(base, id) && !contains(merged, id))
      merged.push_back(id);
  return merged;
}

std::string default_queue_name(std::uint32_t n) {
  const std::string count = i18n::format_count(n);
  return i18n::format_named(i18n::tr("Queue # {n}"), {{"n", count}});
}

} // namespace tov::scheduler
