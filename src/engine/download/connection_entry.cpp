/*
 * Changes to one connection follow a single path: find the entry by id, alter it in place, then
 * publish. State changes go out as Change::record, speed and byte counts as Change::counters.
 * Looking up an id that is not there yet appends an entry for it, while connections_end_on walks
 * the entries that exist.
 */
#include "engine/download/connection_entry.hpp"

#include "engine/download/job_shared.hpp"

namespace tov::download {

ConnectionEntry& connection_entry(JobState& state, std::uint32_t id) {
  for (auto& entry : state.connections)
    if (entry.id == id)
      return entry;
  // Use the returned reference before looking up another id, since an append may move the entries.
  ConnectionEntry entry;
  entry.id = id;
  state.connections.push_back(std::move(entry));
  return state.connections.back();
}

void set_connection_state(JobShared& shared, std::uint32_t id, ConnectionState state) {
  connection_entry(shared.state(), id).state = std::move(state);
  shared.publish(Change::record);
}

void connection_connecting(JobShared& shared, std::uint32_t id) {
  ConnectionEntry& entry = connection_entry(shared.state(), id);
  // State and speed both change before the one publish. The downloaded count is left alone and
  // goes on adding up across retries.
  entry.state = ConnectionState{ConnectionState::Kind::connecting, std::nullopt, 0, {}};
  entry.speed = 0;
  shared.publish(Change::record);
}

void connection_receiving(JobShared& shared, std::uint32_t id) {
  set_connection_state(shared, id, ConnectionState{ConnectionState::Kind::receiving, std::nullopt, 0, {}});
}

void connection_retrying(JobShared& shared, std::uint32_t id, const EngineError& error) {
  set_connection_state(shared, id, ConnectionState{ConnectionState::Kind::retrying, error, 0, {}});
}

void connection_speed(JobShared& shared, std::uint32_t id, std::uint64_t speed) {
  connection_entry(shared.state(), id).speed = speed;
  shared.publish(Change::counters);
}

void connection_wrote(JobShared& shared, std::uint32_t id, std::uint64_t bytes) {
  connection_entry(shared.state(), id).downloaded += bytes;
  shared.publish(Change::counters);
}

std::uint64_t connection_downloaded(JobShared& shared, std::uint32_t id) {
  // Asking about an unknown id appends its entry too, without a publish.
  return connection_entry(shared.state(), id).downloaded;
}

void connections_end_on(JobShared& shared, const EngineError& error) {
  bool changed = false;
  for (ConnectionEntry& entry : shared.state().connections)
    if (entry.state.kind == ConnectionState::Kind::connecting ||
        entry.state.kind == ConnectionState::Kind::retrying) {
      entry.state = ConnectionState{ConnectionState::Kind::error, error, 0, {}};
      entry.speed = 0;
      changed = true;
    }
  // One publish covers the whole sweep, and none is sent when no entry was connecting or retrying.
  if (changed)
    shared.publish(Change::record);
}

} // namespace tov::download
