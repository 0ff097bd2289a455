#pragma once
// add_download: checks that an address is one the program downloads and
// hands it over, started or only queued. The address, folder and name pass
// the rules every door shares (ipc/add_rules.hpp) here; otherwise they go on
// as the assistant gave them, and the running program checks them as it
// checks every add from another program (no hidden names, no configuration
// folders).
//
// Threads: any; blocks for the channel exchange.

#include "mcp/args.hpp"
#include "mcp/runner.hpp"

namespace tov::mcp {

RunOutcome add_download(const SharedChannelCall& channel_call, const AddArgs& args);

} // namespace tov::mcp
