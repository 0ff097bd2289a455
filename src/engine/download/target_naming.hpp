#pragma once
// Private to engine/download: only its own files include this header.
// The naming services a download's part file uses in the running program:
// the registry of claimed targets of the job's engine context and the
// file-name rules. Any thread.

#include "engine/download/engine_context.hpp"
#include "engine/download/part_file.hpp"

namespace tov::download {

// Holds the context while a service of it may still be called.
Naming target_naming(EngineContextRef context);

} // namespace tov::download
