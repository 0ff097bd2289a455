/*
 * Ends a connection worker at once with an I/O error, leaving its context untouched.
 */
#include "engine/worker.hpp"

namespace tov::download {

Task<WorkerResult> connection_worker(WorkerContext& worker) {
  (void)worker;
  co_return std::unexpected(EngineError::io(Error("connection workers are not in this build yet")));
}

} // namespace tov::download
