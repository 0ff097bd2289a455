#include "mcp/assistant_server.hpp"

namespace tov::mcp {
namespace {

Json tool_result(std::string text, bool is_error) {
  return {{"content", Json::array({{{"type", "text"}, {"text", std::move(text)}}})}, {"isError", is_error}};
}

RpcError invalid_params(std::string message) {
  return RpcError{rpc_code::invalid_params, std::move(message), std::nullopt};
}

} // namespace

Json AssistantServer::tools_list() const {
  // The map keeps its names in byte order already.
  Json tools = Json::array();
  for (const auto& [name, tool] : tools_)
    tools.push_back(tool.description);
  return {{"tools", std::move(tools)}};
}

std::expected<Json, RpcError> AssistantServer::tools_call(const Json& params) const {
  if (!params.is_object())
    return std::unexpected(invalid_params("tools/call needs params with a tool name"));
  auto name = params.find("name");
  if (name == params.end() || !name->is_string())
    return std::unexpected(invalid_params("tools/call needs a tool name"));
  auto tool = tools_.find(name->get_ref<const std::string&>());
  if (tool == tools_.end())
    return std::unexpected(invalid_params("tool not found"));
  static const Json k_none = nullptr;
  const Json* arguments = &k_none;
  if (auto given = params.find("arguments"); given != params.end()) {
    if (!given->is_object() && !given->is_null())
      return std::unexpected(invalid_params("tools/call arguments must be an object"));
    arguments = &*given;
  }
  auto outcome = tool->second.call(channel_call_, *arguments);
  // Arguments that do not fit the tool's record are the assistant's to fix:
  // they go back as the tool's error, like any other failure of the tool.
  if (!outcome)
    return tool_result(std::move(outcome.error().message), true);
  if (!*outcome)
    return tool_result(std::move(outcome->error()), true);
  return tool_result(std::move(**outcome), false);
}

AssistantServer program_server() {
  auto call = std::make_shared<const ChannelCall>(
      [](const ipc::Envelope& envelope) { return ipc::send_request(envelope); });
  return AssistantServer(std::move(call), tool_catalogue());
}

} // namespace tov::mcp
