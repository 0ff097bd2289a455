#pragma once
// The six tools: names, descriptions, argument schemas and hints exactly as
// the assistant reads them, and the operation behind each name.
//
// Threads: built once before serving, read-only afterwards; any thread.

#include <expected>
#include <functional>
#include <map>
#include <string>

#include "mcp/rpc.hpp"
#include "mcp/runner.hpp"

namespace tov::mcp {

struct ToolEntry {
  Json description; // name, description, inputSchema, annotations
  // Reads the arguments (an object, or null) into the tool's record and runs
  // the tool: its success or failure text, or the invalid-parameters error.
  std::function<std::expected<RunOutcome, RpcError>(const SharedChannelCall&, const Json&)> call;
};

// By name, names compared byte for byte.
using ToolCatalogue = std::map<std::string, ToolEntry, std::less<>>;

ToolCatalogue tool_catalogue();

} // namespace tov::mcp
