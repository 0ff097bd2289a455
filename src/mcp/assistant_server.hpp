#pragma once
// The server object: the request sender, the tool catalogue, and the two
// requests the program answers itself, "tools/list" and "tools/call".
//
// Threads: read-only after construction; shared by every request without
// locks. `tools_call` blocks for the length of the tool's channel exchange.

#include <expected>

#include "mcp/catalogue.hpp"
#include "mcp/rpc.hpp"
#include "mcp/runner.hpp"

namespace tov::mcp {

class AssistantServer {
public:
  AssistantServer(SharedChannelCall channel_call, ToolCatalogue tools)
      : channel_call_(std::move(channel_call)), tools_(std::move(tools)) {}

  // Every tool, sorted by name, in one page.
  Json tools_list() const;
  // `params` of the request: "name" and, optionally, "arguments". A tool's
  // failure is a tool result with "isError" true; only an unknown tool or a
  // malformed request is an error.
  std::expected<Json, RpcError> tools_call(const Json& params) const;

private:
  SharedChannelCall channel_call_;
  ToolCatalogue tools_;
};

// The server of this program: requests go to the running program through
// this process's data folder.
AssistantServer program_server();

} // namespace tov::mcp
