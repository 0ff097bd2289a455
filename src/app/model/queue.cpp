#include "app/model/queue.hpp"

#include <tuple>

namespace tov::model {

Queue queue_new(std::string name, bool sync) {
  Queue queue;
  queue.name = std::move(name);
  queue.sync = sync;
  return queue;
}

void ensure_builtin_queues(std::vector<Queue>& queues) {
  // NOTE: a list holding a single queue keeps it on purpose. Replacing it by
  // the two built-in queues would silently throw away the user's queue: its
  // name, its schedule and the order of its downloads. It takes the slot of
  // its kind instead, and the missing built-in queue is added beside it.
  if (queues.size() >= 2)
    return;
  if (queues.empty()) {
    queues.push_back(queue_new(std::string(k_main_queue_name), false));
    queues.push_back(queue_new(std::string(k_sync_queue_name), true));
  } else if (queues.front().sync) {
    queues.insert(queues.begin(), queue_new(std::string(k_main_queue_name), false));
  } else {
    queues.push_back(queue_new(std::string(k_sync_queue_name), true));
  }
}

} // namespace tov::model

namespace tov::json {

Result<model::TimeOfDay> Codec<model::TimeOfDay>::read(Reader& reader) {
  auto [hour, minute, second] = TRY(read_from<std::tuple<std::uint8_t, std::uint8_t, std::uint8_t>>(reader));
  return model::TimeOfDay{hour, minute, second};
}

void Codec<model::TimeOfDay>::write(Writer& writer, const model::TimeOfDay& time) {
  write_to(writer, std::tuple{time.hour, time.minute, time.second});
}

Result<model::CalendarDate> Codec<model::CalendarDate>::read(Reader& reader) {
  auto [year, month, day] = TRY(read_from<std::tuple<std::int32_t, std::uint32_t, std::uint32_t>>(reader));
  return model::CalendarDate{year, month, day};
}

void Codec<model::CalendarDate>::write(Writer& writer, const model::CalendarDate& date) {
  write_to(writer, std::tuple{date.year, date.month, date.day});
}

} // namespace tov::json
