#pragma once
// Private to engine/download: only its own files include this header.
// The connection entries of a job's status record as the connection workers
// move them: connecting (speed back to 0), receiving, retrying with the
// error, the sampled speed, and the downloaded count a retry is judged by.
// Done, Error and Limited are job.hpp's connection_done/failed/limited.
//
// On the job's strand (job_shared.hpp); each change is published.

#include <cstdint>

#include "engine/core/engine_error.hpp"
#include "engine/download/job_shared.hpp"

namespace tov::download {

// The entry of connection `id`, appended as connecting when missing.
ConnectionEntry& connection_entry(JobState& state, std::uint32_t id);
void set_connection_state(JobShared& shared, std::uint32_t id, ConnectionState state);

void connection_connecting(JobShared& shared, std::uint32_t id);
void connection_receiving(JobShared& shared, std::uint32_t id);
void connection_retrying(JobShared& shared, std::uint32_t id, const EngineError& error);
void connection_speed(JobShared& shared, std::uint32_t id, std::uint64_t speed);
// Adds bytes written for connection `id`.
void connection_wrote(JobShared& shared, std::uint32_t id, std::uint64_t bytes);
std::uint64_t connection_downloaded(JobShared& shared, std::uint32_t id);
// The job ended on `error`: each connection still connecting or retrying
// (the first request's, when the job failed before any worker ran) shows it.
void connections_end_on(JobShared& shared, const EngineError& error);

} // namespace tov::download
