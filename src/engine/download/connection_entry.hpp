#pragma once
// Private to engine/download: only its own files include this header.
// The connection entries of a job's status record as the connection workers
// move them: connecting (speed back to 0), receiving, retrying with the
// error, the sampled speed, and the downloaded count a retry is judged by.
// Done, Error and Limited are job.hpp's connection_done/failed/limited.
//
// Any thread: each call holds the job's state mutex for the update only.

#include <cstdint>

#include "engine/core/engine_error.hpp"
#include "engine/download/job.hpp"

namespace tov::download {

// The entry of connection `id`, appended as connecting when missing. The
// caller holds the state mutex.
ConnectionEntry& connection_entry(JobState& state, std::uint32_t id);

void connection_connecting(JobShared& shared, std::uint32_t id);
void connection_receiving(JobShared& shared, std::uint32_t id);
void connection_retrying(JobShared& shared, std::uint32_t id, const EngineError& error);
void connection_speed(JobShared& shared, std::uint32_t id, std::uint64_t speed);
std::uint64_t connection_downloaded(JobShared& shared, std::uint32_t id);

} // namespace tov::download
