/*
 * Reads a list item through its field description and gives log entries a compact JSON form: an
 * array such as [60, "started"].
 */
#include "app/model/item.hpp"

namespace tov::model {

json::Result<Item> read_list_item(json::Reader& reader) {
  return json::read_from<Item>(reader);
}

} // namespace tov::model

namespace tov::json {

Result<model::LogEntry> Codec<model::LogEntry>::read(Reader& reader) {
  // The pair fixes the order, time before text, which `write` must match.
  auto [time, text] = TRY(read_from<std::pair<std::uint64_t, std::string>>(reader));
  return model::LogEntry{time, std::move(text)};
}

void Codec<model::LogEntry>::write(Writer& writer, const model::LogEntry& entry) {
  writer.begin_array();
  writer.integer(entry.time);
  model::DisplayTextCodec::write(writer, entry.text);
  writer.end_array();
}

} // namespace tov::json
