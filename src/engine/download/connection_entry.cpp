#include "engine/download/connection_entry.hpp"

#include <mutex>

namespace tov::download {

ConnectionEntry& connection_entry(JobState& state, std::uint32_t id) {
  for (auto& entry : state.connections)
    if (entry.id == id)
      return entry;
  ConnectionEntry entry;
  entry.id = id;
  state.connections.push_back(std::move(entry));
  return state.connections.back();
}

void connection_connecting(JobShared& shared, std::uint32_t id) {
  std::lock_guard lock(shared.state_mutex);
  ConnectionEntry& entry = connection_entry(shared.state(), id);
  entry.state = ConnectionState{ConnectionState::Kind::connecting, std::nullopt, 0, {}};
  entry.speed = 0;
}

void connection_receiving(JobShared& shared, std::uint32_t id) {
  std::lock_guard lock(shared.state_mutex);
  connection_entry(shared.state(), id).state =
      ConnectionState{ConnectionState::Kind::receiving, std::nullopt, 0, {}};
}

void connection_retrying(JobShared& shared, std::uint32_t id, const EngineError& error) {
  std::lock_guard lock(shared.state_mutex);
  connection_entry(shared.state(), id).state = ConnectionState{ConnectionState::Kind::retrying, error, 0, {}};
}

void connection_speed(JobShared& shared, std::uint32_t id, std::uint64_t speed) {
  std::lock_guard lock(shared.state_mutex);
  connection_entry(shared.state(), id).speed = speed;
}

std::uint64_t connection_downloaded(JobShared& shared, std::uint32_t id) {
  std::lock_guard lock(shared.state_mutex);
  return connection_entry(shared.state(), id).downloaded;
}

} // namespace tov::download
