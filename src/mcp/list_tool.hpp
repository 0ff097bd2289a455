#pragma once
// list_downloads: the running program's downloads, filtered by status and a
// search text, newest first, cut to a limit, as one compact JSON text.
//
// Threads: any; blocks for the channel exchange.

#include "mcp/args.hpp"
#include "mcp/runner.hpp"

namespace tov::mcp {

RunOutcome list_downloads(const SharedChannelCall& channel_call, const ListArgs& args);

} // namespace tov::mcp
