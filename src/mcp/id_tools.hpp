#pragma once
// pause_downloads, resume_downloads and remove_downloads: one action request
// on download ids; the program's answer (what was done, what was skipped and
// why) goes to the assistant as it came.
//
// Threads: any; blocks for the channel exchange.

#include <string_view>
#include <vector>

#include "mcp/args.hpp"
#include "mcp/runner.hpp"

namespace tov::mcp {

inline constexpr std::string_view k_no_ids = "No download ids given (list_downloads shows them).";

// `action`: "pause", "start", "remove" or "delete".
RunOutcome id_action(const SharedChannelCall& channel_call, const std::vector<std::uint64_t>& ids,
                     std::string_view action);

RunOutcome pause_downloads(const SharedChannelCall& channel_call, const IdsArgs& args);
RunOutcome resume_downloads(const SharedChannelCall& channel_call, const IdsArgs& args);
RunOutcome remove_downloads(const SharedChannelCall& channel_call, const RemoveArgs& args);

} // namespace tov::mcp
