#pragma once
// Download queues: downloads that run together, at most `files_at_once` at a
// time, started and stopped by a schedule that also says what to do when the
// queue is done. The list keeps its queues in order; the first is the main
// download queue and the second the synchronization queue, and settings refer
// to a queue by its position. Running the schedules is the scheduler's.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/fixed_array.hpp"
#include "app/model/text_json.hpp"
#include "base/json_record.hpp"

namespace tov::model {

// What the computer does when a queue is done.
enum class PowerAction : std::uint8_t { shut_down, sleep, hibernate };

// A local time of day. Each value is a byte and is not checked further: what
// 25:70 means is the scheduler's business.
struct TimeOfDay {
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};

// A calendar date as stored; not checked to be a real date.
struct CalendarDate {
  std::int32_t year = 0;
  std::uint32_t month = 0;
  std::uint32_t day = 0;
  friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

// Indexed by weekday: 0 Sunday ... 6 Saturday.
using Weekdays = std::array<bool, 7>;
inline constexpr Weekdays k_every_day{true, true, true, true, true, true, true};

struct Schedule {
  bool start_on_startup = false;
  std::optional<TimeOfDay> start_at;
  Weekdays days = k_every_day; // the days of a daily start
  std::optional<TimeOfDay> stop_at;
  std::optional<std::uint32_t> retries; // per failed download
  std::optional<CalendarDate> once;     // the one date of the start; none: daily
  std::optional<std::filesystem::path> open_when_done;
  bool hang_up = false;
  bool exit_when_done = false;
  std::optional<PowerAction> turn_off;
  bool force_close = false; // close running programs when turning the computer off
  bool wake = false;        // wake the computer for the start time
  friend bool operator==(const Schedule&, const Schedule&) = default;
};

struct Queue {
  std::string name;
  std::uint32_t files_at_once = 4;
  std::vector<std::uint64_t> items; // download ids, in queue order
  bool sync = false;                // a periodic synchronization queue
  Schedule schedule;

  // Run time only: the queue is to start (at program start, or when its time comes).
  bool start_pending = false;

  friend bool operator==(const Queue&, const Queue&) = default;
};

inline constexpr std::string_view k_main_queue_name = "Main download queue";
inline constexpr std::string_view k_sync_queue_name = "Synchronization queue";

// A new queue: no downloads, 4 at once, the default schedule.
Queue queue_new(std::string name, bool sync);

// Makes sure the list starts with its two built-in queues while keeping every
// queue it has. A list of two or more queues stays as it is. A single queue
// keeps its place when it is a download queue (it is the main queue) and the
// synchronization queue is added after it; a single synchronization queue gets
// the main queue put before it; an empty list gets both.
void ensure_builtin_queues(std::vector<Queue>& queues);

} // namespace tov::model

template <> struct tov::json::EnumNames<tov::model::PowerAction> {
  static constexpr std::string_view name = "PowerAction";
  static constexpr std::array names{std::pair{model::PowerAction::shut_down, "ShutDown"},
                                    std::pair{model::PowerAction::sleep, "Sleep"},
                                    std::pair{model::PowerAction::hibernate, "Hibernate"}};
};

// [hour, minute, second]
template <> struct tov::json::Codec<tov::model::TimeOfDay> {
  static Result<model::TimeOfDay> read(Reader& reader);
  static void write(Writer& writer, const model::TimeOfDay& time);
};

// [year, month, day]
template <> struct tov::json::Codec<tov::model::CalendarDate> {
  static Result<model::CalendarDate> read(Reader& reader);
  static void write(Writer& writer, const model::CalendarDate& date);
};

// Every key may be missing (or left off the end of the array form) and then
// takes the default schedule's value. A queue's own JSON form is the list
// file's (store/queues.hpp).
template <> struct tov::json::Describe<tov::model::Schedule> {
  using Schedule = model::Schedule;
  static constexpr std::string_view name = "Schedule";
  static constexpr auto fields = std::tuple{
      json::field("start_on_startup", &Schedule::start_on_startup).or_default(),
      json::field("start_at", &Schedule::start_at).or_default(),
      json::field("days", &Schedule::days)
          .codec<model::FixedArrayCodec<bool, 7>>()
          .default_to(model::k_every_day),
      json::field("stop_at", &Schedule::stop_at).or_default(),
      json::field("retries", &Schedule::retries).or_default(),
      json::field("once", &Schedule::once).or_default(),
      json::field("open_when_done", &Schedule::open_when_done)
          .codec<model::OptionalOf<model::PathCodec>>()
          .or_default(),
      json::field("hang_up", &Schedule::hang_up).or_default(),
      json::field("exit_when_done", &Schedule::exit_when_done).or_default(),
      json::field("turn_off", &Schedule::turn_off).or_default(),
      json::field("force_close", &Schedule::force_close).or_default(),
      json::field("wake", &Schedule::wake).or_default(),
  };
};
