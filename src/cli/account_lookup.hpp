#pragma once
// The debrid-account route of the command-line run: the one the program's
// engine context carries (engine_context.hpp), asked once per download with
// the address and the job's settings.

#include "engine/download/engine_context.hpp"

namespace tov::cli {

using download::AccountLookup;
using download::direct_lookup;
using download::LookupAnswer;

} // namespace tov::cli
