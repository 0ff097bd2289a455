#pragma once
// The queues as the list file holds them: its member "queues", an array of
// queue records in list order, each with its schedule.

#include <string_view>
#include <tuple>
#include <vector>

#include "app/model/queue.hpp"
#include "base/json_record.hpp"

namespace tov::store {

// The value of "queues": an array of queues. Any error in any queue fails
// the list file.
json::Result<std::vector<model::Queue>> read_queues(json::Reader& reader);
// The value of a queue's "schedule"; every key may be missing.
json::Result<model::Schedule> read_schedule(json::Reader& reader);
// The key "queues" and the array; a failure is the writer's.
void write_queues(json::Writer& writer, const std::vector<model::Queue>& queues);

// A queue's schedule read through read_schedule.
struct ScheduleCodec {
  static json::Result<model::Schedule> read(json::Reader& reader) { return read_schedule(reader); }
  static void write(json::Writer& writer, const model::Schedule& schedule) {
    json::write_to(writer, schedule);
  }
};

// The list's queues read through read_queues.
struct QueuesCodec {
  static json::Result<std::vector<model::Queue>> read(json::Reader& reader) { return read_queues(reader); }
  static void write(json::Writer& writer, const std::vector<model::Queue>& queues) {
    json::write_to(writer, queues);
  }
};

} // namespace tov::store

// Every key but `schedule` is required, in both forms.
template <> struct tov::json::Describe<tov::model::Queue> {
  using Queue = model::Queue;
  static constexpr std::string_view name = "Queue";
  static constexpr auto fields = std::tuple{
      json::field("name", &Queue::name),
      json::field("files_at_once", &Queue::files_at_once),
      json::field("items", &Queue::items),
      json::field("sync", &Queue::sync),
      json::field("schedule", &Queue::schedule).codec<store::ScheduleCodec>().or_default(),
  };
};
