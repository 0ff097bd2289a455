#pragma once
// `install-ytdlp`, `install-ffmpeg` and `install-gallery-dl`: the helper
// programs installed or updated in the data folder's tools folder, with the
// program's own network settings; one result line (or JSON object) naming
// the program now in effect.
//
// Threads: a task of the run's runtime.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <expected>

#include "base/runtime.hpp"
#include "cli/output.hpp"
#include "engine/download/engine_context.hpp"
#include "tools/tools_folder.hpp"

namespace tov::cli {

Task<std::expected<void, RunError>> run_install(tools::Helper helper, download::EngineContextRef context,
                                                bool json);

} // namespace tov::cli
