/*
 * Reads and writes the queues of a list as JSON, leaving the fields of each record to
 * json::read_from and json::write_to.
 */
#include "app/store/queues.hpp"

#include <utility>

namespace tov::store {

json::Result<std::vector<model::Queue>> read_queues(json::Reader& reader) {
  TRY(reader.begin_array("a sequence"));
  std::vector<model::Queue> queues;
  while (TRY(reader.next_element()))
    queues.push_back(TRY(json::read_from<model::Queue>(reader)));
  return queues;
}

json::Result<model::Schedule> read_schedule(json::Reader& reader) {
  return json::read_from<model::Schedule>(reader);
}

void write_queues(json::Writer& writer, const std::vector<model::Queue>& queues) {
  // The key is written here; QueuesCodec::write puts out the array alone.
  writer.key("queues");
  json::write_to(writer, queues);
}

} // namespace tov::store
